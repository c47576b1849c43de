# Libraries from Debian that the platform layer stands on. Each library of src/
# links only what it uses.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV1 REQUIRED IMPORTED_TARGET glesv1_cm)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# The public-suffix list (libpsl-dev), which the cookie jar reads to refuse cookies for
# names such as "co.uk" and to bound the cookies of each site.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
# IDNA (libidn2-dev, which libpsl itself is built on): the cookie jar compares host names
# and Domain attributes as A-labels, converted as libcurl converts a name it connects to.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
# Movies: reading, decoding, picture and sound conversion. Compiled against; the libraries
# are opened when the first movie is (media/FFmpegFunctions).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
    libavformat libavcodec libavutil libswscale libswresample)
# The movie decoding process holds itself to a list of system calls (media/MovieSandbox).
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
add_library(ffmpeg_headers INTERFACE)
target_include_directories(ffmpeg_headers SYSTEM INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_compile_options(ffmpeg_headers INTERFACE ${FFMPEG_CFLAGS_OTHER})
# The web view's browser engine (libwebkit2gtk-4.1-dev), drawn off-screen. Its headers are
# compiled against; the libraries, GLib's among them, are opened when the first page starts
# (ui/WebKitFunctions).
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
add_library(webkit_headers INTERFACE)
target_include_directories(webkit_headers SYSTEM INTERFACE ${WEBKIT_INCLUDE_DIRS})
target_compile_options(webkit_headers INTERFACE ${WEBKIT_CFLAGS_OTHER})
find_package(SDL2 REQUIRED CONFIG)
add_library(sdl_headers INTERFACE)
target_include_directories(sdl_headers SYSTEM INTERFACE
    $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
# The X server's own pointer, driven for scripted play in a window.
find_package(X11 REQUIRED)
if(NOT TARGET X11::Xtst)
    message(FATAL_ERROR "The XTest library (libxtst-dev) is missing")
endif()
# The X server's shared memory, for reading a window's pixels without sending them over the socket.
if(NOT TARGET X11::Xext)
    message(FATAL_ERROR "The X extension library (libxext-dev) is missing")
endif()
find_package(OpenAL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
# libcurl's headers only: URL loading opens the library when it first needs it
# (foundation/CurlFunctions).
add_library(curl_headers INTERFACE)
target_include_directories(curl_headers SYSTEM INTERFACE
    $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(EXPAT REQUIRED)

if(QUILLABY_TESTS)
    find_package(GTest REQUIRED)
endif()
