/*
 * Checks AudioQueue from the filling of buffers to the rendered samples, on a loopback device in
 * the fixture's tests and on the shared output in the last one. A typical test opens a queue with
 * a format, fills and enqueues buffers, starts the queue and compares the rendered frames with its
 * source samples. Played buffers come back through the callback, which notes them under a mutex.
 * The render helper draws frames first and then waits for the queue to catch up, so hand-backs can
 * be checked straight after it.
 */
#include <media/AudioQueue.hpp>
#include <media/Ima4.hpp>

#include "LoopbackOutput.hpp"
#include "SoundFiles.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace status = media::status;
using media::AudioQueue;
using media::AudioQueueBuffer;

namespace {

// A queue on a loopback device whose callback records every buffer handed back
// and, when asked, refills it from a stream of samples.
class AudioQueueTest : public ::testing::Test {
protected:
    // An ASSERT inside a helper returns from the helper only, which is why tests wrap this call in
    // ASSERT_NO_FATAL_FAILURE: without it they would go on with no queue. The callback captures
    // the fixture, so hand-backs reach its own lists.
    void open(media::StreamFormat const& format) {
        media::Status result = -1;
        queue = AudioQueue::newOutput(
            format, [this](AudioQueue& q, AudioQueueBuffer* buffer) { handBack(q, buffer); },
            &result);
        ASSERT_EQ(result, status::ok);
        ASSERT_TRUE(queue);
    }

    // Sizes are in bytes at two per sample, and the buffer is made exactly as large as its
    // contents: 2000 samples give 4000 bytes, all of them marked as valid.
    AudioQueueBuffer* buffer(std::vector<std::int16_t> const& samples) {
        AudioQueueBuffer* b = nullptr;
        EXPECT_EQ(queue->allocateBuffer(std::uint32_t(samples.size() * 2), &b), status::ok);
        std::memcpy(b->audioData, samples.data(), samples.size() * 2);
        b->audioDataByteSize = std::uint32_t(samples.size() * 2);
        return b;
    }

    // The queue works on a thread of its own, so the lock keeps this list apart from
    // takeHandedBack in the test's thread. The mutex is still held when the buffer is enqueued
    // again, and it is not recursive, so enqueueBuffer must not call back into this function on
    // the same thread.
    void handBack(AudioQueue& q, AudioQueueBuffer* buffer) {
        std::lock_guard lock(mutex);
        handedBack.push_back(buffer);
        if (!refill || next >= stream.size())
            return;
        // The last refill may be shorter than the buffer. In the streaming test 40000 samples go
        // through 3000-sample buffers: 9000 are enqueued up front, ten full refills take 30000,
        // and a final one carries 1000 samples, or 2000 bytes.
        std::size_t const count
            = std::min<std::size_t>(buffer->audioDataBytesCapacity / 2, stream.size() - next);
        std::memcpy(buffer->audioData, stream.data() + next, count * 2);
        buffer->audioDataByteSize = std::uint32_t(count * 2);
        next += count;
        q.enqueueBuffer(buffer);
    }

    // Swaps in an empty list, so a call returns just the buffers handed back since the previous
    // call.
    std::vector<AudioQueueBuffer*> takeHandedBack() {
        std::lock_guard lock(mutex);
        return std::exchange(handedBack, {});
    }

    // The wait comes after the frames are drawn, to give the queue time to notice which buffers
    // they used up and to hand them back or take refills. Without it, the checks that follow would
    // race with the queue's thread. A failed wait marks the test as failed but still returns the
    // samples.
    std::vector<std::int32_t> render(std::size_t frames) {
        auto samples = test::renderSamples(queue->device(), frames);
        EXPECT_TRUE(queue->sync(5.0));
        return samples;
    }

    test::LoopbackOutput loopback;
    std::unique_ptr<AudioQueue> queue;
    std::mutex mutex;
    std::vector<AudioQueueBuffer*> handedBack;
    bool refill {false};
    std::vector<std::int16_t> stream;
    // Index of the first sample of the stream not yet copied into a buffer. It counts single
    // samples, not frames, and is advanced both by the streaming test and by the callback.
    std::size_t next {0};
};

// Both from and count are in samples, so a stereo test that renders 1000 frames asks for 2000.
std::vector<std::int32_t> widen(
    std::vector<std::int16_t> const& samples, std::size_t from, std::size_t count) {
    return std::vector<std::int32_t>(
        samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(from + count));
}

}

TEST_F(AudioQueueTest, PlaysBuffersInOrderAndHandsEachBackOncePlayed) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    test::Pcm const pcm = test::rampPcm(3000, 2);
    std::vector<AudioQueueBuffer*> buffers;
    // Buffer i takes samples 2000i to 2000i + 1999, which is 1000 stereo frames, so the three
    // buffers cover the 6000 samples exactly.
    for (std::size_t i = 0; i < 3; ++i) {
        buffers.push_back(
            buffer(std::vector<std::int16_t>(pcm.samples.begin() + std::ptrdiff_t(i * 2000),
                pcm.samples.begin() + std::ptrdiff_t((i + 1) * 2000))));
        ASSERT_EQ(queue->enqueueBuffer(buffers.back()), status::ok);
    }
    EXPECT_EQ(queue->enqueuedBufferCount(), 3u);
    ASSERT_EQ(queue->start(), status::ok);

    // These 1000 frames end exactly where the first buffer ends, so that buffer alone must have
    // come back.
    EXPECT_EQ(render(1000), widen(pcm.samples, 0, 2000));
    EXPECT_EQ(takeHandedBack(), std::vector<AudioQueueBuffer*> {buffers[0]});
    EXPECT_EQ(render(2000), widen(pcm.samples, 2000, 4000));
    EXPECT_EQ(takeHandedBack(), (std::vector<AudioQueueBuffer*> {buffers[1], buffers[2]}));
    EXPECT_EQ(queue->enqueuedBufferCount(), 0u);
    // With nothing enqueued the output is silence: 100 stereo frames make 200 zeros.
    EXPECT_EQ(render(100), std::vector<std::int32_t>(200, 0));
}

TEST_F(AudioQueueTest, StreamsWithoutAGapWhileTheCallbackRefills) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    stream = test::rampPcm(20000, 2).samples;
    refill = true;
    // Three buffers of 1500 frames are taken from the front of the stream before the start. Moving
    // next along with them leaves it at sample 9000, where the callback carries on; otherwise it
    // would repeat the beginning.
    for (int i = 0; i < 3; ++i) {
        std::vector<std::int16_t> const first(stream.begin() + std::ptrdiff_t(next),
            stream.begin() + std::ptrdiff_t(next + 2 * 1500));
        next += first.size();
        ASSERT_EQ(queue->enqueueBuffer(buffer(first)), status::ok);
    }
    ASSERT_EQ(queue->start(), status::ok);
    std::vector<std::int32_t> played;
    // Twenty steps of 1000 frames use up all 40000 samples. A step draws less than one 1500-frame
    // buffer and render then waits for the queue, so there is time to refill before the frames
    // still enqueued run out. A gap would appear as zeros and shift everything after it.
    for (int step = 0; step < 20; ++step) {
        auto const part = render(1000);
        played.insert(played.end(), part.begin(), part.end());
    }
    EXPECT_EQ(played, widen(stream, 0, 40000));
}

TEST_F(AudioQueueTest, PauseHoldsThePlaceAndStartContinuesFromIt) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    test::Pcm const pcm = test::rampPcm(3000, 2);
    ASSERT_EQ(queue->enqueueBuffer(buffer(pcm.samples)), status::ok);
    ASSERT_EQ(queue->start(), status::ok);
    EXPECT_EQ(render(1000), widen(pcm.samples, 0, 2000));
    ASSERT_EQ(queue->pause(), status::ok);
    EXPECT_FALSE(queue->isRunning());
    // Silence drawn during the pause must not use up the buffer: 1000 of its 3000 frames have
    // played, and the next start has to continue at sample 2000.
    EXPECT_EQ(render(500), std::vector<std::int32_t>(1000, 0));
    ASSERT_EQ(queue->start(), status::ok);
    EXPECT_EQ(render(1000), widen(pcm.samples, 2000, 2000));
}

TEST_F(AudioQueueTest, StopDropsEveryBufferWithoutHandingItBack) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    test::Pcm const pcm = test::rampPcm(1000, 2);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(queue->enqueueBuffer(buffer(pcm.samples)), status::ok);
    EXPECT_EQ(queue->enqueuedBufferCount(), 4u);
    ASSERT_EQ(queue->start(), status::ok);
    ASSERT_EQ(queue->stop(), status::ok);
    EXPECT_EQ(queue->enqueuedBufferCount(), 0u);
    EXPECT_EQ(render(500), std::vector<std::int32_t>(1000, 0));
    // Rendering has already waited for the queue, so a late hand-back would be in the list by now.
    // Code that refills from the callback gets no call for buffers dropped by a stop.
    EXPECT_TRUE(takeHandedBack().empty());
}

TEST_F(AudioQueueTest, ASourceThatRanDryRestartsWhenABufferArrives) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    test::Pcm const pcm = test::rampPcm(1000, 2);
    AudioQueueBuffer* only = buffer(pcm.samples);
    ASSERT_EQ(queue->enqueueBuffer(only), status::ok);
    ASSERT_EQ(queue->start(), status::ok);
    // Asks for 500 frames more than the buffer holds, so the source runs out while the queue is
    // still started. Just the first 2000 samples are compared.
    auto played = render(1500);
    EXPECT_EQ(std::vector<std::int32_t>(played.begin(), played.begin() + 2000),
        widen(pcm.samples, 0, 2000));
    EXPECT_EQ(takeHandedBack(), std::vector<AudioQueueBuffer*> {only});
    // The buffer still holds its samples and its size, so it can be enqueued again as it is. No
    // second start is called: the arrival alone must set the sound going again.
    ASSERT_EQ(queue->enqueueBuffer(only), status::ok);
    EXPECT_EQ(render(1000), widen(pcm.samples, 0, 2000));
}

TEST_F(AudioQueueTest, BuffersEnqueuedWhilePausedAfterRunningDryWaitForTheStart) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    test::Pcm const pcm = test::rampPcm(1000, 2);
    AudioQueueBuffer* first = buffer(pcm.samples);
    ASSERT_EQ(queue->enqueueBuffer(first), status::ok);
    ASSERT_EQ(queue->start(), status::ok);
    // Runs the source dry, as in the test before, but here the queue is then paused, so an
    // arriving buffer must not restart it.
    render(1500);
    EXPECT_EQ(takeHandedBack(), std::vector<AudioQueueBuffer*> {first});
    ASSERT_EQ(queue->pause(), status::ok);
    AudioQueueBuffer* second = buffer(pcm.samples);
    ASSERT_EQ(queue->enqueueBuffer(first), status::ok);
    ASSERT_EQ(queue->enqueueBuffer(second), status::ok);
    // Gives the queue time to act on the two new buffers; checking at once could pass merely
    // because it had not looked yet.
    EXPECT_TRUE(queue->sync(5.0));
    EXPECT_TRUE(takeHandedBack().empty());
    EXPECT_EQ(render(500), std::vector<std::int32_t>(1000, 0));
    ASSERT_EQ(queue->start(), status::ok);
    std::vector<std::int32_t> twice = widen(pcm.samples, 0, 2000);
    twice.insert(twice.end(), twice.begin(), twice.end());
    // Both buffers hold the same ramp, so the samples show that each plays from its first frame,
    // while the hand-back order tells the two apart.
    EXPECT_EQ(render(2000), twice);
    EXPECT_EQ(takeHandedBack(), (std::vector<AudioQueueBuffer*> {first, second}));
}

TEST_F(AudioQueueTest, DecodesIma4Packets) {
    media::StreamFormat format;
    format.sampleRate = 44100;
    format.formatID = media::formatAppleIMA4;
    // A packet is two blocks of 34 bytes, one for each channel, and each block holds 64 samples of
    // its channel.
    format.bytesPerPacket = 68;
    format.framesPerPacket = 64;
    format.channelsPerFrame = 2;
    ASSERT_NO_FATAL_FAILURE(open(format));

    test::Pcm const pcm = test::sinePcm(64 * 20, 2);
    std::vector<std::uint8_t> packets(20 * 68);
    std::vector<std::int16_t> expected(pcm.samples.size());
    // Each channel has its own predictor and index, set to zero once outside the loops so that
    // they last across all 20 packets.
    int predictors[2] = {0, 0};
    int indexes[2] = {0, 0};
    std::int16_t block[64];
    for (std::size_t p = 0; p < 20; ++p)
        for (std::size_t c = 0; c < 2; ++c) {
            // The input is interleaved, so channel c of packet p starts at sample 128p + c and
            // steps by 2, while its block goes to byte 68p + 34c. For p = 1 and c = 1 that is
            // sample 129 and byte 102.
            test::encodeIma4Block(pcm.samples.data() + p * 128 + c, 2, predictors[c], indexes[c],
                packets.data() + p * 68 + c * 34, block);
            // IMA4 loses detail, so playback is compared with the samples left in block and not
            // with the sine itself. They are interleaved again here: sample 0 of packet 1, channel
            // 1, lands at index 129.
            for (std::size_t i = 0; i < 64; ++i)
                expected[(p * 64 + i) * 2 + c] = block[i];
        }
    AudioQueueBuffer* b = nullptr;
    ASSERT_EQ(queue->allocateBuffer(65536, &b), status::ok);
    std::memcpy(b->audioData, packets.data(), packets.size());
    // The buffer has room for 65536 bytes but the packets fill just 1360, so this size is what
    // marks where the sound ends.
    b->audioDataByteSize = std::uint32_t(packets.size());
    ASSERT_EQ(queue->enqueueBuffer(b), status::ok);
    ASSERT_EQ(queue->start(), status::ok);
    EXPECT_EQ(render(64 * 20), widen(expected, 0, expected.size()));
}

TEST_F(AudioQueueTest, VariableBitRateBuffersPlayTheDescribedPacketsOnly) {
    media::StreamFormat format = media::StreamFormat::pcm16(44100, 2);
    // Zero for both sizes means that they vary from packet to packet, so the descriptions passed
    // at enqueue have to say where the packets lie.
    format.bytesPerPacket = 0;
    format.framesPerPacket = 0;
    ASSERT_NO_FATAL_FAILURE(open(format));
    // At two bytes per sample, the first description covers bytes 0 to 7, samples 1 to 4, and the
    // second bytes 12 to 23, samples 5 to 10. Bytes 8 to 11 hold the two 99s, which must not be
    // heard.
    std::vector<std::int16_t> const samples {1, 2, 3, 4, 99, 99, 5, 6, 7, 8, 9, 10};
    AudioQueueBuffer* b = buffer(samples);
    // Two packets with a stray frame between them.
    media::PacketDescription const descriptions[] = {{0, 0, 8}, {12, 0, 12}};
    ASSERT_EQ(queue->enqueueBuffer(b, descriptions), status::ok);
    ASSERT_EQ(queue->start(), status::ok);
    EXPECT_EQ(render(5), (std::vector<std::int32_t> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(AudioQueueTest, VolumeIsClampedAndScalesTheOutput) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    struct Case {
        float given;
        float stored;
    } const cases[] = {{1.7f, 1.0f}, {-0.3f, 0.0f}, {0.25f, 0.25f}};
    // The order of the cases matters: the last one leaves the volume at 0.25 for the rendering
    // below, where 16000 must come out as 4000. Clamping gives exactly 0 or 1 and leaves 0.25
    // alone, so plain equality is enough.
    for (auto const& c : cases) {
        ASSERT_EQ(queue->setVolume(c.given), status::ok);
        EXPECT_EQ(queue->volume(), c.stored);
    }
    std::vector<std::int16_t> const loud(2 * 2000, 16000);
    ASSERT_EQ(queue->enqueueBuffer(buffer(loud)), status::ok);
    ASSERT_EQ(queue->start(), status::ok);
    auto const played = render(2000);
    // OpenAL eases gain changes in over its first frames; the rest is steady.
    EXPECT_NEAR(played[3000], 4000, 2);
}

TEST_F(AudioQueueTest, RefusesFormatsItCannotPlay) {
    media::StreamFormat eightBit = media::StreamFormat::pcm16(44100, 1);
    eightBit.bitsPerChannel = 8;
    media::StreamFormat floats = media::StreamFormat::pcm16(44100, 1);
    // Replaces the whole set of flags, so whatever pcm16 had put there is gone as well.
    floats.formatFlags = media::formatFlags::isFloat;
    media::StreamFormat mp3 = media::StreamFormat::pcm16(44100, 2);
    mp3.formatID = media::fourCharCode(".mp3");
    media::StreamFormat const cases[]
        = {eightBit, floats, mp3, media::StreamFormat::pcm16(44100, 6),
            media::StreamFormat::pcm16(44100, 0), media::StreamFormat::pcm16(0, 2)};
    // Each format must be refused when the queue is created, with no queue returned, so that the
    // caller learns of it before allocating a buffer.
    for (auto const& format : cases) {
        media::Status result = 0;
        EXPECT_FALSE(AudioQueue::newOutput(
            format, [](AudioQueue&, AudioQueueBuffer*) {}, &result));
        EXPECT_EQ(result, status::unsupportedDataFormat);
    }
}

TEST_F(AudioQueueTest, RefusesBuffersThatAreNotItsOwnEmptyOrAlreadyEnqueued) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    // Made directly and not by allocateBuffer. Its size is valid, so the refusal can only come
    // from the queue not owning it.
    AudioQueueBuffer stranger(64);
    stranger.audioDataByteSize = 64;
    EXPECT_EQ(queue->enqueueBuffer(&stranger), status::invalidBuffer);
    EXPECT_EQ(queue->enqueueBuffer(nullptr), status::invalidBuffer);
    AudioQueueBuffer* b = nullptr;
    ASSERT_EQ(queue->allocateBuffer(64, &b), status::ok);
    // The size has not been set since the allocation, so the queue sees a buffer with nothing in
    // it.
    EXPECT_EQ(queue->enqueueBuffer(b), status::invalidBuffer) << "empty";
    b->audioDataByteSize = 65;
    EXPECT_EQ(queue->enqueueBuffer(b), status::invalidBuffer) << "larger than its capacity";
    // The same buffer is accepted once its size fits, so the earlier refusals must not have marked
    // it as enqueued.
    b->audioDataByteSize = 64;
    EXPECT_EQ(queue->enqueueBuffer(b), status::ok);
    // The queue was never started, so the buffer is still waiting and cannot be enqueued a second
    // time.
    EXPECT_EQ(queue->enqueueBuffer(b), status::invalidBuffer) << "twice";
}

TEST_F(AudioQueueTest, EverythingAnswersDisposedAfterDispose) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
    AudioQueueBuffer* b = buffer(std::vector<std::int16_t>(8, 1));
    ASSERT_EQ(queue->dispose(), status::ok);
    // Disposing again is allowed and answers ok, whereas the calls that would use the queue report
    // that it is disposed.
    EXPECT_EQ(queue->dispose(), status::ok);
    EXPECT_EQ(queue->start(), status::queueDisposed);
    EXPECT_EQ(queue->pause(), status::queueDisposed);
    EXPECT_EQ(queue->stop(), status::queueDisposed);
    EXPECT_EQ(queue->setVolume(1), status::queueDisposed);
    AudioQueueBuffer* another = nullptr;
    EXPECT_EQ(queue->allocateBuffer(16, &another), status::queueDisposed);
    (void)b;
    EXPECT_FALSE(queue->sync(1.0));
}

TEST_F(AudioQueueTest, AtExitTheThreadsLeaveOpenALAndTheQueueCanStillBeDisposed) {
    // Stopping the threads is for the whole process: it runs in a child of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the verdict: 0 needs a sync that succeeded before the threads
    // were stopped, one that failed afterwards, and a dispose that answered ok. In the threadsafe
    // style the child runs this test again from its beginning, so it has a fixture and a queue of
    // its own.
    EXPECT_EXIT(
        {
            ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 2)));
            queue->enqueueBuffer(buffer(std::vector<std::int16_t>(44100, 1)));
            queue->start();
            bool const ranBefore = queue->sync(5.0);
            AudioQueue::stopThreadsForExit();
            // No pass runs any more, and dispose still joins the ended thread.
            bool const ranAfter = queue->sync(0.2);
            bool const disposed = queue->dispose() == status::ok;
            std::exit(ranBefore && !ranAfter && disposed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AudioQueueTest, KeepsTheMagicCookie) {
    ASSERT_NO_FATAL_FAILURE(open(media::StreamFormat::pcm16(44100, 1)));
    ASSERT_EQ(queue->setMagicCookie({7, 8, 9}), status::ok);
    EXPECT_EQ(queue->magicCookie(), (std::vector<std::uint8_t> {7, 8, 9}));
}

TEST(AudioQueueOutput, QueuesPlayOnTheSystemOutputTheOtherUsersShare) {
    // Holds the output for most of the test, as another user of it would, so that the queues have
    // to share a device that is already open.
    media::AudioOutput::Output const effects = media::AudioOutput::acquireOutput();
    ASSERT_TRUE(effects);
    media::Status result = -1;
    std::vector<std::unique_ptr<AudioQueue>> queues;
    for (int i = 0; i < 2; ++i) {
        queues.push_back(AudioQueue::newOutput(
            media::StreamFormat::pcm16(22050, 2), [](AudioQueue&, AudioQueueBuffer*) {}, &result));
        ASSERT_EQ(result, status::ok);
        EXPECT_EQ(queues.back()->device(), effects.device) << "queue " << i;
    }
    EXPECT_EQ(queues[0]->start(), status::ok);
    EXPECT_EQ(queues[0]->dispose(), status::ok);
    // alcGetContextsDevice returns null for a context that no longer exists, so this asks whether
    // the context has survived the queue's end.
    EXPECT_EQ(alcGetContextsDevice(effects.context), effects.device)
        << "a queue's end leaves the output to the others";
    EXPECT_EQ(queues[1]->setVolume(0.5f), status::ok);
    // Destroys both queues; the first was already disposed by hand, the second ends through its
    // destructor alone.
    queues.clear();
    EXPECT_EQ(alcGetContextsDevice(effects.context), effects.device);
    media::AudioOutput::releaseOutput(effects);
    EXPECT_EQ(alcGetContextsDevice(effects.context), effects.device) << "kept for the next user";
    // A new queue after all the others are gone (the next music track) plays on it.
    queues.push_back(AudioQueue::newOutput(
        media::StreamFormat::pcm16(22050, 2), [](AudioQueue&, AudioQueueBuffer*) {}, &result));
    ASSERT_EQ(result, status::ok);
    EXPECT_EQ(queues.back()->device(), effects.device);
    queues.clear();
    // Letting go of the output does not close it, so an explicit close is needed, made here after
    // the last queue has gone. The context is then destroyed and the lookup below gives null.
    EXPECT_TRUE(media::AudioOutput::closeSharedOutput());
    EXPECT_EQ(alcGetContextsDevice(effects.context), nullptr);
}
