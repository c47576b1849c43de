#pragma once

#include <engine/Color.hpp>
#include <engine/Quad.hpp>

#include <cstddef>
#include <cstdint>

namespace engine {

// The engine's textured and coloured quads on their way to GL. A quad is four corners
// drawn as the triangles (a, b, c) and (d, c, b): a texture atlas's top-left, bottom-left,
// top-right and bottom-right, or a triangle strip's four corners in strip order. Its
// corners are moved by ModelView as they are copied into one buffer, drawn with the
// state set when they were handed over (texturing and the arrays, texture, colour, blend
// function, all through graphics::DrawState).
//
// Inside a run, quads are held: the next quads of the same state go into the same
// buffer, and the record issues them in one indexed draw before anything changes that
// state or draws otherwise (see graphics::DrawState::holdDraws). The array pointers are
// set into the buffer once and kept while the record knows them. Outside a run quads
// are drawn at once. Main thread, GL context current.
class HeldQuads {
public:
    // With a colour, every corner is drawn in it rather than its own. A node of one
    // colour draws so instead of setting the current colour: its quads then share draws
    // with quads of other colours, and llvmpipe rasterises its program for colours read
    // per vertex faster than the one for a current colour.
    static void draw(
        V3F_C4B_T2F const* corners, std::size_t quads, Color4B const* colour = nullptr);
    // Whether any of the quads may show: false only when, moved by the CPU's part of the
    // model-view matrix and then by GL's model-view and projection matrices as they stand,
    // all four corners of every quad lie beyond one and the same side of the clip volume,
    // where nothing of the quad can reach the screen. Such quads are left undrawn, and so
    // is the state their draw would set: a software driver records its whole state for
    // every draw whose state differs from the one before, whether its triangles land on
    // the screen or not, and holds those records until the frame is drawn.
    static bool mayShow(V3F_C4B_T2F const* corners, std::size_t quads);
    // Draws issued for held quads so far, for tests and diagnostics.
    static std::uint64_t issueCount();
};

}
