#pragma once

// SDL, which opens the program's window, opened when the first window is made rather than
// linked: with its dependencies (about 25 libraries: Wayland, PulseAudio, D-Bus...) it would
// otherwise be loaded and relocated by every start, off-screen ones included.
// Include this header last, after every other header: from here on each name below
// stands for the loaded function of that name.

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <base/FunctionTable.hpp>

#include <string>

// The functions of SDL that the program calls.
#define QUILLABY_SDL_FUNCTIONS(X)                                                                  \
    X(SDL_CreateWindow)                                                                            \
    X(SDL_DestroyWindow)                                                                           \
    X(SDL_GL_CreateContext)                                                                        \
    X(SDL_GL_DeleteContext)                                                                        \
    X(SDL_GL_GetCurrentContext)                                                                    \
    X(SDL_GL_GetDrawableSize)                                                                      \
    X(SDL_GL_GetProcAddress)                                                                       \
    X(SDL_GL_LoadLibrary)                                                                          \
    X(SDL_GL_MakeCurrent)                                                                          \
    X(SDL_GL_ResetAttributes)                                                                      \
    X(SDL_GL_SetAttribute)                                                                         \
    X(SDL_GL_SetSwapInterval)                                                                      \
    X(SDL_GL_SwapWindow)                                                                           \
    X(SDL_GetError)                                                                                \
    X(SDL_GetTicks)                                                                                \
    X(SDL_GetWindowWMInfo)                                                                         \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_PollEvent)                                                                               \
    X(SDL_QuitSubSystem)

namespace graphics::sdl {

QUILLABY_FUNCTION_TABLE(QUILLABY_SDL_FUNCTIONS)

// Opens the libraries on first call (any thread); false, with the reason, when they
// cannot be opened or lack a function. Later calls answer the first one's result.
bool load(std::string* reason = nullptr);

// The functions, once load has succeeded. Calling one before that is a programming error
// and ends the program with the reason.
Functions const& functions();

}

#define SDL_CreateWindow (::graphics::sdl::functions().SDL_CreateWindow)
#define SDL_DestroyWindow (::graphics::sdl::functions().SDL_DestroyWindow)
#define SDL_GL_CreateContext (::graphics::sdl::functions().SDL_GL_CreateContext)
#define SDL_GL_DeleteContext (::graphics::sdl::functions().SDL_GL_DeleteContext)
#define SDL_GL_GetCurrentContext (::graphics::sdl::functions().SDL_GL_GetCurrentContext)
#define SDL_GL_GetDrawableSize (::graphics::sdl::functions().SDL_GL_GetDrawableSize)
#define SDL_GL_GetProcAddress (::graphics::sdl::functions().SDL_GL_GetProcAddress)
#define SDL_GL_LoadLibrary (::graphics::sdl::functions().SDL_GL_LoadLibrary)
#define SDL_GL_MakeCurrent (::graphics::sdl::functions().SDL_GL_MakeCurrent)
#define SDL_GL_ResetAttributes (::graphics::sdl::functions().SDL_GL_ResetAttributes)
#define SDL_GL_SetAttribute (::graphics::sdl::functions().SDL_GL_SetAttribute)
#define SDL_GL_SetSwapInterval (::graphics::sdl::functions().SDL_GL_SetSwapInterval)
#define SDL_GL_SwapWindow (::graphics::sdl::functions().SDL_GL_SwapWindow)
#define SDL_GetError (::graphics::sdl::functions().SDL_GetError)
#define SDL_GetTicks (::graphics::sdl::functions().SDL_GetTicks)
#define SDL_GetWindowWMInfo (::graphics::sdl::functions().SDL_GetWindowWMInfo)
#define SDL_InitSubSystem (::graphics::sdl::functions().SDL_InitSubSystem)
#define SDL_PollEvent (::graphics::sdl::functions().SDL_PollEvent)
#define SDL_QuitSubSystem (::graphics::sdl::functions().SDL_QuitSubSystem)
