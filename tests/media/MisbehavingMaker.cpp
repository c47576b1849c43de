// A maker of decoding processes that misbehaves once it has greeted the game, as a maker on a
// machine that starves it, or one stopped or hung, would: linked into a test build of the real
// decoding program, it runs where the maker goes on to load FFmpeg's libraries. Its way is chosen
// when it is built (QUILLABY_TEST_MAKER_WAY): 1 loads its libraries three seconds late, then makes
// processes as the real one does; 2 stops itself (SIGSTOP); 3 answers nothing, ever. Started
// without the maker's argument (where the game starts each process anew), it is the real
// decoding program.
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

extern "C" void quillabyMovieMakerAfterGreeting() {
#if QUILLABY_TEST_MAKER_WAY == 1
    std::this_thread::sleep_for(std::chrono::seconds(3));
#elif QUILLABY_TEST_MAKER_WAY == 2
    ::raise(SIGSTOP);
#elif QUILLABY_TEST_MAKER_WAY == 3
    for (;;)
        ::pause();
#else
#error "QUILLABY_TEST_MAKER_WAY says how the maker misbehaves"
#endif
}
