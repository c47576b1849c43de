#pragma once

// Where the tests and benchmarks find the files of this clone of the project. The build writes
// each program's paths into one small source file of its own (quillaby_paths in
// cmake/Quillaby.cmake) rather than onto the command line of every compile, where a path of
// the clone would make every file of the program miss the compiler cache that another clone
// filled. A program defines only the paths it was given; asking for another fails to link.
namespace build_paths {

// The build tree (build/<preset>).
char const* buildDir();
// The data folder beside the test program's sources (tests/<library>/data).
char const* testData();
// The application's resources (resources/).
char const* resourcesDir();
// The game program that program tests and benchmarks run.
char const* program();
// The build's movie decoding program, which the test programs (and the benchmarks that read
// movies) name in $QUILLABY_MOVIE_DECODER: it is not beside them.
char const* movieDecoder();
// A movie decoding process that answers its reader what it may not.
char const* lyingDecoder();
// The movie decoding program with its heap's bound lowered, its processor time's lowered, and
// writing to a file before it reads its movie.
char const* smallHeapDecoder();
char const* shortTimeDecoder();
char const* fileWritingDecoder();
// The real movie decoding program whose maker loads its libraries three seconds late, stops
// itself, or answers nothing once it has greeted (tests/media/MisbehavingMaker.cpp).
char const* slowMaker();
char const* stoppedMaker();
char const* silentMaker();
// The real movie decoding program with an attacker's code in it (tests/media/MovieAttacker.cpp).
char const* movieAttacker();
// The application bundle the build assembles (build/<preset>/bundle).
char const* bundleDir();

// The game server stand-in's signing key, a key the game does not trust, and the certificate
// the game trusts.
char const* gameServerKey();
char const* strangerKey();
char const* gameServerCertificate();

// The start benchmark's smallest EGL program, and the library the frame-time benchmark
// preloads into the game.
char const* minimalEGL();
char const* frameClock();
// The movie benchmark's program that decodes a movie with FFmpeg alone, in a fresh process.
char const* ffmpegAlone();
// The movie benchmark's program that holds the graphics driver's libraries mapped and resident
// while the real program's day runs.
char const* driverHolder();

}
