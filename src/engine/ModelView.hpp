#pragma once

#include <engine/Quad.hpp>

#include <array>

namespace engine {

// The part of the model-view matrix that the visit of the node tree keeps on the CPU.
// What a draw shows is GL's model-view matrix times this one: a visit multiplies each
// node's translation, rotation and scale on here instead of onto GL's matrix, and the
// engine's quad draws (textures, texture atlases, colour layers) move their vertices by
// it before they hand them to GL. Between visits, and for any drawing that reads GL's
// matrix itself (draw code of its own, particle systems, grids, cameras), it is the
// identity: such code first moves it onto GL's matrix (OnGL). A run of small draws then
// costs no matrix calls, which for a software rasteriser are each a change of the
// vertex stage's constants. Main thread.
class ModelView {
public:
    // Column-major, as GL keeps its matrices.
    using Matrix = std::array<float, 16>;

    static bool isIdentity();
    static Matrix const& matrix();

    // Multiply on the right, as glTranslatef, glRotatef about z and glScalef do.
    static void translate(float x, float y, float z);
    static void rotate(float degrees);
    static void scale(float x, float y);

    // The point moved by the matrix.
    static Vertex3F apply(float x, float y, float z);
    static Vertex3F apply(Vertex3F v) { return apply(v.x, v.y, v.z); }

    // Keeps the matrix and puts it back at the end of the scope (a visit).
    class Saved {
    public:
        Saved();
        ~Saved();
        Saved(Saved const&) = delete;
        Saved& operator=(Saved const&) = delete;

    private:
        Matrix matrix_;
        bool identity_;
    };

    // For drawing that reads GL's model-view matrix: pushes it and multiplies the CPU's
    // matrix onto it, leaving the identity here; the end of the scope pops GL's matrix
    // and puts the CPU's back. With the identity here nothing is pushed unless always.
    class OnGL {
    public:
        enum class Push { WhenNeeded, Always };
        explicit OnGL(Push push = Push::WhenNeeded);
        ~OnGL();
        OnGL(OnGL const&) = delete;
        OnGL& operator=(OnGL const&) = delete;

    private:
        Saved saved_;
        bool pushed_;
    };
};

}
