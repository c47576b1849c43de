#pragma once

#include <graphics/GLES.hpp>

namespace graphics {

// The one record of the fixed-function state that draws change: texturing and the vertex,
// colour and texture-coordinate arrays, the texture bound on each unit, the current colour
// and the blend function. Every draw of the engine and of the view renderer sets them
// through here, and a call is skipped only when the record knows the state is already what
// is asked for; anything the record does not know (after forget, or a piece changed by
// code outside it) is set again. Each of these calls is cheap to make but may make the
// driver validate its state again at the next draw, which for a run of small draws costs
// more than the draws themselves.
//
// What the record cannot see must make it forget: code drawing with GL of its own, foreign
// code, another context made current. Textures are deleted through deleteTextures, so that
// a name deleted and handed out again is never taken for the one still bound.
//
// The rule for everyone else stays as it was: between draws the four switches are off, the
// colour is opaque white and the blend function the default one (ONE, ONE_MINUS_SRC_ALPHA).
// Inside a run (see Run) the engine's draws leave their state for the next one, which sets
// only what differs; the run's end, and any draw of the run that does not go through the
// record, first put the defaults back. A run starts by forgetting what it knows, so state
// changed by foreign code between runs (the view renderer's callers, tests, another
// context) is never trusted. Main thread, GL context current.
class DrawState {
public:
    enum Flag : unsigned {
        Texture2D = 1u << 0,
        VertexArray = 1u << 1,
        ColorArray = 1u << 2,
        TexCoordArray = 1u << 3,
    };

    // Makes exactly the flags in wanted on and the others off, issuing the GL calls
    // for those that differ from what was last set (all of them when nothing is known).
    static void set(unsigned wanted);
    // Whether the flag is known to be off (false when it is on or not known).
    static bool knownOff(Flag flag);
    // Binds the texture to GL_TEXTURE_2D on the active unit unless it is known to be bound.
    static void bindTexture(GLuint name);
    // The texture known to be bound to GL_TEXTURE_2D on the active unit, or false when
    // the record does not know it.
    static bool boundTexture(GLuint& name);
    // Sets the current colour unless it is known to be the same, set the same way. While
    // the colour array is on (or not known to be off) the current colour is never
    // trusted: a draw reading the array leaves it undefined.
    static void setColor(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha);
    static void setColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    static void setBlendFunc(GLenum source, GLenum target);
    // Deletes the textures and forgets any unit's binding of them: GL unbinds a deleted
    // texture, and its name may come back from glGenTextures for another one.
    static void deleteTextures(GLsizei count, GLuint const* names);
    // Makes the unit active (GL_TEXTURE0 + i) unless it is known to be.
    static void activeTexture(GLenum unit);

    // Flags off, the colour opaque white and the default blend function, as code
    // outside the record expects.
    static void restoreDefaults();
    // Forgets everything: the next call of each kind is issued.
    static void forget();
    // After code that keeps the rule (found the defaults, leaves the switches off) but set
    // the rest on its own: forgets the bindings, the colour (a draw reading the colour
    // array leaves it undefined) and the blend function.
    static void forgetAfterOwnDraw();
    // Whether a run is under way, so that a draw may leave its state for the next.
    static bool inRun();

    // Draws held back so that the next ones of the same state go out with them in one
    // call: whoever holds some registers the function that issues them. They are issued
    // before any call the record makes (which may change what they are drawn with), before
    // code that draws on its own (takeArrays, restoreDefaults), and at the run's end.
    // Outside a run nothing may be held.
    static void holdDraws(void (*issue)());
    static void issueHeldDraws();
    // Whether the client array pointers are known to point into the given buffer, as its
    // owner told the record; forgotten with the rest of it.
    static bool arraysPointInto(void const* buffer);
    static void setArraysPointInto(void const* buffer);
    // For code about to set the client array pointers or to draw with GL of its own inside
    // a run: issues the held draws and forgets where the arrays point.
    static void takeArrays();

    // One run of draws, such as the visit of a scene: runs nest, and the outermost
    // one forgets the known state when it starts and puts the defaults back when it ends.
    class Run {
    public:
        Run();
        ~Run();
        Run(Run const&) = delete;
        Run& operator=(Run const&) = delete;
    };

    // GL enable and disable calls issued through the record so far, for tests and benchmarks.
    static unsigned long long changeCount();
    // GL calls of every kind issued through the record so far.
    static unsigned long long callCount();
};

}
