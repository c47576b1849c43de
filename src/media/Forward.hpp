/*
 * Declares the media types by name alone, so headers can hold pointers and references to them;
 * creating one or reaching its members needs its full definition.
 */
#pragma once

namespace media {

class AudioFile;
class AudioOutput;
class AudioPlayer;
class AudioPlayerDelegate;
class AudioQueue;
struct AudioQueueBuffer;
class AudioRecorder;
class AudioRecorderDelegate;
class AudioSession;
struct CafFile;
class CaptureDevice;
class DataSource;
class ExtAudioFile;
class Ima4;
class MovieDecoder;
class MovieSoundOutput;
class MovieTeardown;
struct MovieInfo;
struct MoviePicture;
class MovieReader;
struct MovieSound;
class MusicPlayer;
class PacketDecoder;
struct RecordSettings;
struct RecorderError;
class ScopedContext;

}
