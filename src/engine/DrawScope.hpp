#pragma once

#include <engine/BlendFunc.hpp>

#include <graphics/DrawState.hpp>
#include <graphics/GLES.hpp>

namespace engine {

// The GL state of one textured draw: texturing and the vertex and texture-coordinate
// arrays (and the colour array when asked) on for the draw. The texture, the colour and the
// blend function are set through graphics::DrawState as well, so that a run of draws
// (graphics::DrawState::Run, which every visit of the tree opens) sets only what differs
// from the draw before. Outside a run the defaults (everything off, the colour opaque
// white, the default blend function) are put back when the scope ends; inside one they are
// left for the next draw. Main thread, GL context current.
class TexturedDrawScope {
public:
    enum class Colours { Constant, PerVertex };

    explicit TexturedDrawScope(Colours colours) {
        using graphics::DrawState;
        DrawState::set(DrawState::Texture2D | DrawState::VertexArray | DrawState::TexCoordArray
            | (colours == Colours::PerVertex ? DrawState::ColorArray : 0u));
    }
    ~TexturedDrawScope() {
        if (!graphics::DrawState::inRun())
            graphics::DrawState::restoreDefaults();
    }
    TexturedDrawScope(TexturedDrawScope const&) = delete;
    TexturedDrawScope& operator=(TexturedDrawScope const&) = delete;
};

// A node's blend function for its draw. Inside a run it stays for the next draw, which
// sets its own; outside one the default is put back when the scope ends.
class BlendScope {
public:
    explicit BlendScope(BlendFunc blend) {
        graphics::DrawState::setBlendFunc(blend.src, blend.dst);
    }
    ~BlendScope() {
        if (!graphics::DrawState::inRun())
            graphics::DrawState::setBlendFunc(defaultBlendFunc.src, defaultBlendFunc.dst);
    }
    BlendScope(BlendScope const&) = delete;
    BlendScope& operator=(BlendScope const&) = delete;
};

}
