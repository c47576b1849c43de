// A whole frame of the busiest salon, off-screen: level 20, every place of the room bought
// and upgraded as far as it goes, all ten staff hired, the room full of customers and
// their pets. The salon is made as the game makes it: in the game's main layer, whose
// interface builds the salon's HUD (status bar, tab bar, power-up bar, news ticker) over
// it. The population is held fixed while frames are timed: the day step runs with no
// time passing (so nobody arrives or leaves), while the scheduler's clock moves on, so
// that every running action (walking cycles, bubbles, blinking) plays. A frame is the
// main layer's step (the interface's, then the shop's), the scheduler's tick, the clear,
// one visit of the layer's node tree (salon and HUD) with every drawing call, and
// glFinish, so that the rasteriser's threads are inside the figure; it is timed on the
// wall clock.
//
// The peer is a raw OpenGL ES loop drawing the same triangles: one frame of the salon is
// recorded as the engine draws it (every draw's vertices, already moved by the transform
// in force, its texture, colour and blending), then replayed with client arrays, the
// projection set once, a texture bound only when it changes and one draw call for each of
// the engine's draws. The ratio is what the engine's way of issuing the frame costs over
// the bare drawing of its pictures (goal: at most 1.1).
//
// The parts of a frame on their own, in the main thread's CPU time, stay beside it: the
// engine's work (step, tick, visit) is held against its own budget of 1 ms.
//
// The frame times of the real program: `quillaby --headless --salon-day=20` for ten
// minutes of play (36,000 frames of 1/60 s), each frame finished by the headless screen
// (glFinish) and its wall time taken there (quillaby-frame-clock, preloaded); beside it
// the raw replay drawn as many times, each frame finished and timed alike. Each reports
// its median frame, the 99th and 99.9th percentiles and the longest frame, how many
// frames took over twice the median, and whether those recur at a regular period (a
// stall the program makes for itself, such as work done every N frames). The time
// reported is the median frame.

#include "Compare.hpp"
#include "SalonHarness.hpp"

#include <engine/Scheduler.hpp>
#include <foundation/Random.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/MainLayer.hpp>
#include <graphics/GLES.hpp>
#include <support/BuildPaths.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// Drawing calls of the engine, counted and recorded while a frame is recorded. The engine
// is linked statically into this program, so these definitions stand in for the GL
// library's; each forwards to the library's own entry point.
namespace {

bool recording = false;
// Set while a draw is read, so that the recording's own queries are not counted.
bool inRecord = false;

struct Draw {
    GLuint texture {0};
    bool textured {false};
    bool blend {false};
    bool depthTest {false};
    // The HUD's clipped parts (the news ticker) draw inside a scissor box.
    bool scissor {false};
    std::array<GLint, 4> scissorBox {};
    GLint blendSource {GL_ONE};
    GLint blendDestination {GL_ZERO};
    std::size_t first {0}; // vertices[first, first + count): triangles
    std::size_t count {0};
};

struct Vertex {
    float x, y, z;
    float u, v;
    std::uint8_t r, g, b, a;
};

struct Recording {
    std::vector<Draw> draws;
    std::vector<Vertex> vertices;
    std::array<float, 16> projection {};
    // GL calls of the engine's frame by entry point.
    std::map<std::string, int> calls;

    int count(std::initializer_list<char const*> names) const {
        int total = 0;
        for (char const* name : names) {
            auto found = calls.find(name);
            total += found == calls.end() ? 0 : found->second;
        }
        return total;
    }
    int total() const {
        int sum = 0;
        for (auto const& [name, n] : calls)
            sum += n;
        return sum;
    }
};

Recording recorded;

template<typename Function> Function next(char const* name) {
    auto* function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    bench::require(function != nullptr, name);
    return function;
}

float component(void const* base, GLenum type, GLsizei stride, int size, GLint index, int i) {
    auto const* at = static_cast<std::uint8_t const*>(base);
    std::size_t elementSize = type == GL_FLOAT ? 4 : type == GL_SHORT ? 2 : 1;
    std::size_t step = stride ? std::size_t(stride) : elementSize * std::size_t(size);
    at += step * std::size_t(index) + elementSize * std::size_t(i);
    if (type == GL_FLOAT) {
        float value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    if (type == GL_SHORT) {
        std::int16_t value;
        std::memcpy(&value, at, sizeof value);
        return float(value);
    }
    return float(*at);
}

struct ArrayState {
    bool enabled {false};
    GLint size {0}, type {0}, stride {0};
    void* pointer {nullptr};

    static ArrayState read(GLenum array, GLenum sizeName, GLenum typeName, GLenum strideName,
        GLenum pointerName, GLenum bufferName) {
        ArrayState state;
        state.enabled = glIsEnabled(array);
        if (!state.enabled)
            return state;
        glGetIntegerv(sizeName, &state.size);
        glGetIntegerv(typeName, &state.type);
        glGetIntegerv(strideName, &state.stride);
        glGetPointerv(pointerName, &state.pointer);
        GLint buffer = 0;
        glGetIntegerv(bufferName, &buffer);
        bench::require(buffer == 0, "client arrays in the recorded frame");
        return state;
    }
};

// Adds the vertices of one draw, read from the client arrays in force and moved by the
// model-view matrix, as a list of triangles.
void record(GLenum mode, std::vector<GLint> const& indices) {
    inRecord = true;
    Draw draw;
    draw.textured = glIsEnabled(GL_TEXTURE_2D);
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    draw.texture = GLuint(texture);
    draw.blend = glIsEnabled(GL_BLEND);
    draw.depthTest = glIsEnabled(GL_DEPTH_TEST);
    draw.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, draw.scissorBox.data());
    glGetIntegerv(GL_BLEND_SRC, &draw.blendSource);
    glGetIntegerv(GL_BLEND_DST, &draw.blendDestination);
    std::array<float, 16> m {};
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    glGetFloatv(GL_PROJECTION_MATRIX, recorded.projection.data());
    std::array<float, 4> colour {};
    glGetFloatv(GL_CURRENT_COLOR, colour.data());
    auto position = ArrayState::read(GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE,
        GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_BUFFER_BINDING);
    auto coordinates = ArrayState::read(GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE,
        GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_POINTER,
        GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING);
    auto colours = ArrayState::read(GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE,
        GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_BUFFER_BINDING);
    bench::require(position.enabled, "a vertex array in every recorded draw");

    auto vertex = [&](GLint index) {
        float p[3] = {0, 0, 0};
        for (int i = 0; i < position.size && i < 3; ++i)
            p[i] = component(
                position.pointer, GLenum(position.type), position.stride, position.size, index, i);
        Vertex v {};
        v.x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        v.y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        v.z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
        if (coordinates.enabled) {
            v.u = component(coordinates.pointer, GLenum(coordinates.type), coordinates.stride,
                coordinates.size, index, 0);
            v.v = component(coordinates.pointer, GLenum(coordinates.type), coordinates.stride,
                coordinates.size, index, 1);
        }
        std::uint8_t rgba[4];
        for (int i = 0; i < 4; ++i) {
            float c = colour[std::size_t(i)];
            if (colours.enabled) {
                c = component(
                    colours.pointer, GLenum(colours.type), colours.stride, colours.size, index, i);
                if (colours.type == GL_UNSIGNED_BYTE)
                    c /= 255.0f;
            }
            rgba[i] = std::uint8_t(c * 255.0f + 0.5f);
        }
        v.r = rgba[0];
        v.g = rgba[1];
        v.b = rgba[2];
        v.a = rgba[3];
        recorded.vertices.push_back(v);
    };

    draw.first = recorded.vertices.size();
    auto n = indices.size();
    if (mode == GL_TRIANGLES) {
        for (auto index : indices)
            vertex(index);
    } else if (mode == GL_TRIANGLE_STRIP) {
        for (std::size_t i = 2; i < n; ++i) {
            bool odd = i % 2 == 1;
            vertex(indices[odd ? i - 1 : i - 2]);
            vertex(indices[odd ? i - 2 : i - 1]);
            vertex(indices[i]);
        }
    } else if (mode == GL_TRIANGLE_FAN) {
        for (std::size_t i = 2; i < n; ++i) {
            vertex(indices[0]);
            vertex(indices[i - 1]);
            vertex(indices[i]);
        }
    } else {
        bench::require(false, "only triangles in the recorded frame");
    }
    draw.count = recorded.vertices.size() - draw.first;
    if (draw.count > 0)
        recorded.draws.push_back(draw);
    inRecord = false;
}

}

extern "C" {

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto const real = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    if (recording) {
        ++recorded.calls["glDrawArrays"];
        std::vector<GLint> indices;
        for (GLint i = 0; i < count; ++i)
            indices.push_back(first + i);
        record(mode, indices);
    }
    real(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, void const* indices) {
    static auto const real = next<void (*)(GLenum, GLsizei, GLenum, void const*)>("glDrawElements");
    if (recording) {
        ++recorded.calls["glDrawElements"];
        inRecord = true;
        GLint buffer = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
        bench::require(buffer == 0, "client index arrays in the recorded frame");
        std::vector<GLint> list;
        for (GLsizei i = 0; i < count; ++i)
            list.push_back(type == GL_UNSIGNED_SHORT
                    ? GLint(static_cast<GLushort const*>(indices)[i])
                    : GLint(static_cast<GLubyte const*>(indices)[i]));
        inRecord = false;
        record(mode, list);
    }
    real(mode, count, type, indices);
}

// Every other GL entry point the engine's frame uses, counted by name while a frame is
// recorded (the recording's own queries are not counted).
#define QUILLABY_COUNTED(name, params, args)                                                       \
    void name params {                                                                             \
        static auto const real = next<void(*) params>(#name);                                      \
        if (recording && !inRecord)                                                                \
            ++recorded.calls[#name];                                                               \
        real args;                                                                                 \
    }

QUILLABY_COUNTED(glBindTexture, (GLenum target, GLuint texture), (target, texture))
QUILLABY_COUNTED(glPushMatrix, (), ())
QUILLABY_COUNTED(glPopMatrix, (), ())
QUILLABY_COUNTED(glColor4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), (r, g, b, a))
QUILLABY_COUNTED(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
QUILLABY_COUNTED(glEnable, (GLenum cap), (cap))
QUILLABY_COUNTED(glDisable, (GLenum cap), (cap))
QUILLABY_COUNTED(glEnableClientState, (GLenum array), (array))
QUILLABY_COUNTED(glDisableClientState, (GLenum array), (array))
QUILLABY_COUNTED(glBlendFunc, (GLenum source, GLenum target), (source, target))
QUILLABY_COUNTED(glVertexPointer, (GLint size, GLenum type, GLsizei stride, void const* pointer),
    (size, type, stride, pointer))
QUILLABY_COUNTED(glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, void const* pointer),
    (size, type, stride, pointer))
QUILLABY_COUNTED(glColorPointer, (GLint size, GLenum type, GLsizei stride, void const* pointer),
    (size, type, stride, pointer))
QUILLABY_COUNTED(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
QUILLABY_COUNTED(glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))
QUILLABY_COUNTED(glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
QUILLABY_COUNTED(glMultMatrixf, (GLfloat const* m), (m))
QUILLABY_COUNTED(glLoadMatrixf, (GLfloat const* m), (m))
QUILLABY_COUNTED(glLoadIdentity, (), ())
QUILLABY_COUNTED(glMatrixMode, (GLenum mode), (mode))
QUILLABY_COUNTED(
    glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
QUILLABY_COUNTED(glTexEnvi, (GLenum target, GLenum name, GLint value), (target, name, value))
QUILLABY_COUNTED(glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))
QUILLABY_COUNTED(glPixelStorei, (GLenum name, GLint value), (name, value))
QUILLABY_COUNTED(glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))
QUILLABY_COUNTED(glGetIntegerv, (GLenum name, GLint* values), (name, values))
QUILLABY_COUNTED(glGetFloatv, (GLenum name, GLfloat* values), (name, values))
// What would make llvmpipe finish the drawing so far in the middle of the frame: new pixels
// for a texture, a texture deleted, a flush or a read.
QUILLABY_COUNTED(glTexImage2D,
    (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
        GLenum format, GLenum type, void const* pixels),
    (target, level, internalFormat, width, height, border, format, type, pixels))
QUILLABY_COUNTED(glTexSubImage2D,
    (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
        GLenum type, void const* pixels),
    (target, level, x, y, width, height, format, type, pixels))
QUILLABY_COUNTED(glDeleteTextures, (GLsizei n, GLuint const* textures), (n, textures))
QUILLABY_COUNTED(glFlush, (), ())
QUILLABY_COUNTED(glReadPixels,
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),
    (x, y, width, height, format, type, pixels))

GLboolean glIsEnabled(GLenum cap) {
    static auto const real = next<GLboolean (*)(GLenum)>("glIsEnabled");
    if (recording && !inRecord)
        ++recorded.calls["glIsEnabled"];
    return real(cap);
}

#undef QUILLABY_COUNTED
}

namespace {

constexpr float frameTime = 1.0f / 60;
// The room is filled until this many characters (customers, pets and staff) are in it.
constexpr int population = 44;

struct Salon {
    Salon() {
        environment.setUp(clock, surface, window);
        auto& globals = game::GameGlobals::shared();
        globals.day = 3;
        globals.shopLevel = 20;
        globals.money = 1000000000;
        globals.petPoints = 1000000000;
        globals.satisfaction = 1000;
        game::DataConrtoller::saveDay();
        game::DataConrtoller::saveShopLevel();
        bench::salonGlobals();

        // The main layer makes the game's interface; the salon state builds its HUD and
        // the shop in the layer, as the loading screen has them built.
        layer = game::MainLayer::node();
        layer->onEnter();
        // The layer seeds the salon's random numbers from the time; the benchmark's salon
        // is the same every run.
        foundation::AdditiveRandom::shared().seed(1);
        foundation::Rand48::shared().seed(1);
        globals.prevProgramState = game::ProgramStateMainMenu;
        globals.curProgramState = game::ProgramStateShop;
        globals.nextProgramState = game::ProgramStateShop;
        layer->initProgramState(game::ProgramStateShop);
        shop = globals.shop;
        bench::require(shop && layer->interface(), "the salon and its interface");
        while (!shop->loading()) { }
        bench::require(shop->getShopState() == 2, "the salon opens");
        // Every place bought, then every piece upgraded as far as it goes.
        for (int i = 0; i < game::Shop::furnitureSlots; ++i) {
            for (int guard = 0; guard < 16; ++guard) {
                auto* piece = shop->getFurniture(i);
                if (!piece || !shop->upgradeFurniture(piece))
                    break;
                ++upgrades;
            }
        }
        bench::require(upgrades > 0, "pieces to buy and upgrade");
        for (int i = 0; i < game::Shop::staffSlots; ++i)
            shop->getStaff(i)->enableStaff(true);
        for (int i = 0; i < 60 * 600 && characters() < population; ++i)
            step(frameTime);
        bench::require(characters() >= population, "a full salon");
    }

    // A player keeping the salon running, as a scripted day does.
    void play() {
        for (int i = 0; i < game::Shop::customerSlots; ++i) {
            auto* pet = shop->getPet(i);
            if (!pet)
                break;
            if (pet->getAIState() == game::QBY_Character::stateWaitingForService
                && pet->getService() != 1)
                pet->processCommand();
        }
        for (int i = 0; i < game::Shop::furnitureSlots; ++i) {
            auto* piece = shop->getFurniture(i);
            if (piece && piece->furnType() >= 2
                && piece->curFurnState() == game::QBY_Furniture::stateTaken
                && piece->nNumOfPet >= 1)
                shop->staffGoToWork(piece);
        }
        if (shop->canServeCounter())
            shop->staffGoToWork(shop->getCounterFurniture());
    }

    // The day step with dayTime of play (0 holds the population), then the clock and the
    // scheduler move a frame on.
    void step(float dayTime) {
        auto& globals = game::GameGlobals::shared();
        globals.deltaTime = dayTime;
        globals.totalTime += dayTime;
        if (dayTime > 0)
            play();
        layer->update();
        if (globals.shopTime > 120)
            globals.shopTime = 60;
        clock.advance(frameTime);
        engine::Scheduler::sharedScheduler().tick(frameTime);
    }

    void draw() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        layer->visit();
    }

    int characters() const {
        int count = 0;
        for (int i = 0; i < game::Shop::customerSlots && shop->getCustomer(i); ++i)
            count += 2;
        return count + game::Shop::staffSlots;
    }

    bench::SalonEnvironment environment;
    foundation::ManualClock clock;
    base::Ref<graphics::Surface> surface;
    base::Ref<ui::Window> window;
    base::Ref<game::MainLayer> layer;
    base::Ref<game::Shop> shop;
    int upgrades {0};
};

Salon& salon() {
    static Salon instance;
    return instance;
}

void busyFrame(benchmark::State& state) {
    auto& s = salon();
    int before = s.characters();
    for (auto _ : state) {
        s.step(0);
        s.draw();
        glFinish();
    }
    bench::require(s.characters() == before, "a fixed population");
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["characters"] = before;
    // The whole benchmark program's peak: the salon, its textures and the driver's memory.
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["upgrades"] = s.upgrades;
}

// The frame drawn so far, read back.
std::vector<std::uint8_t> pixels() {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<std::uint8_t> out(std::size_t(viewport[2]) * std::size_t(viewport[3]) * 4);
    glReadPixels(
        viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

void replay(Recording const& frame);

// The state the replay changes, put back for the engine's next frame.
struct SavedState {
    SavedState() {
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        textured = glIsEnabled(GL_TEXTURE_2D);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox.data());
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    }
    ~SavedState() {
        (blend ? glEnable : glDisable)(GL_BLEND);
        (depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
        (textured ? glEnable : glDisable)(GL_TEXTURE_2D);
        (scissor ? glEnable : glDisable)(GL_SCISSOR_TEST);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        glBlendFunc(GLenum(source), GLenum(destination));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    }
    bool blend, depthTest, textured, scissor;
    std::array<GLint, 4> scissorBox {};
    GLint source {0}, destination {0}, texture {0};
};

// One frame recorded as the engine draws it, and replayed once: the replay must draw the
// same picture (within rounding) before it is timed.
Recording const& frameRecording() {
    static bool done = [] {
        auto& s = salon();
        s.step(0);
        recording = true;
        s.draw();
        recording = false;
        glFinish();
        bench::require(!recorded.draws.empty(), "a recorded frame");
        auto engineFrame = pixels();
        std::vector<std::uint8_t> replayed;
        {
            SavedState saved;
            replay(recorded);
            glFinish();
            replayed = pixels();
        }
        // The engine draws the same frame again after a replay: nothing of the replay's
        // state is left to its next frames.
        s.draw();
        glFinish();
        bench::require(pixels() == engineFrame, "the engine's frame unchanged by the replay");
        bench::require(engineFrame.size() == replayed.size(), "frames of one size");
        std::size_t differ = 0;
        for (std::size_t i = 0; i < engineFrame.size(); ++i)
            differ += std::abs(int(engineFrame[i]) - int(replayed[i])) > 2;
        std::fprintf(stderr, "replay: %zu of %zu colour values differ from the engine's frame\n",
            differ, engineFrame.size());
        std::fprintf(stderr, "the engine's frame: %d GL calls:", recorded.total());
        for (auto const& [name, n] : recorded.calls)
            std::fprintf(stderr, " %s %d", name.c_str(), n);
        std::fprintf(stderr, "\n");
        bench::require(differ * 1000 <= engineFrame.size(), "the replay draws the engine's frame");
        return true;
    }();
    (void)done;
    return recorded;
}

void replay(Recording const& frame) {
    // A scissor box left from the last frame would clip the clear.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The engine's matrices are kept for its next frame: the vertices are already moved.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(frame.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    auto const* vertices = frame.vertices.data();
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &vertices->r);
    Draw last;
    last.texture = ~0u;
    last.blendSource = -1;
    bool first = true;
    for (auto const& draw : frame.draws) {
        if (first || draw.textured != last.textured)
            (draw.textured ? glEnable : glDisable)(GL_TEXTURE_2D);
        if (draw.textured && draw.texture != last.texture) {
            glBindTexture(GL_TEXTURE_2D, draw.texture);
            last.texture = draw.texture;
        }
        if (first || draw.blend != last.blend)
            (draw.blend ? glEnable : glDisable)(GL_BLEND);
        if (first || draw.depthTest != last.depthTest)
            (draw.depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
        if (first || draw.scissor != last.scissor)
            (draw.scissor ? glEnable : glDisable)(GL_SCISSOR_TEST);
        if (draw.scissor && draw.scissorBox != last.scissorBox) {
            glScissor(
                draw.scissorBox[0], draw.scissorBox[1], draw.scissorBox[2], draw.scissorBox[3]);
            last.scissorBox = draw.scissorBox;
        }
        if (draw.blend
            && (draw.blendSource != last.blendSource
                || draw.blendDestination != last.blendDestination)) {
            glBlendFunc(GLenum(draw.blendSource), GLenum(draw.blendDestination));
            last.blendSource = draw.blendSource;
            last.blendDestination = draw.blendDestination;
        }
        last.textured = draw.textured;
        last.blend = draw.blend;
        last.depthTest = draw.depthTest;
        last.scissor = draw.scissor;
        first = false;
        glDrawArrays(GL_TRIANGLES, GLint(draw.first), GLsizei(draw.count));
    }
    glDisable(GL_SCISSOR_TEST);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void rawReplay(benchmark::State& state) {
    auto const& frame = frameRecording();
    SavedState saved;
    for (auto _ : state) {
        replay(frame);
        glFinish();
    }
    state.counters["draws"] = double(frame.draws.size());
    state.counters["triangles"] = double(frame.vertices.size() / 3);
    state.counters["engine_gl_calls"] = frame.total();
    state.counters["engine_binds"] = frame.count({"glBindTexture"});
    state.counters["engine_matrix_calls"]
        = frame.count({"glPushMatrix", "glPopMatrix", "glTranslatef", "glRotatef", "glScalef",
            "glMultMatrixf", "glLoadMatrixf", "glLoadIdentity", "glMatrixMode"});
    state.counters["engine_colour_calls"] = frame.count({"glColor4ub", "glColor4f"});
    state.counters["engine_state_calls"] = frame.count(
        {"glEnable", "glDisable", "glEnableClientState", "glDisableClientState", "glBlendFunc"});
    state.counters["engine_draws"] = frame.count({"glDrawArrays", "glDrawElements"});
    state.counters["engine_uploads_flushes_reads"] = frame.count(
        {"glTexImage2D", "glTexSubImage2D", "glDeleteTextures", "glFlush", "glReadPixels"});
}

// The parts of a frame on their own, in CPU time of the main thread: the day step, the
// actions' tick, the clear and the visit (its drawing calls issued; the frame is finished
// outside the figures).
void partsOfAFrame(benchmark::State& state) {
    auto& s = salon();
    double step = 0, tick = 0, visit = 0;
    struct Clock {
        static double now() {
            timespec time {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
            return double(time.tv_sec) * 1e6 + double(time.tv_nsec) / 1e3;
        }
    };
    auto& globals = game::GameGlobals::shared();
    for (auto _ : state) {
        globals.deltaTime = 0;
        auto t0 = Clock::now();
        s.layer->update();
        auto t1 = Clock::now();
        s.clock.advance(frameTime);
        engine::Scheduler::sharedScheduler().tick(frameTime);
        auto t2 = Clock::now();
        s.draw();
        auto t3 = Clock::now();
        step += t1 - t0;
        tick += t2 - t1;
        visit += t3 - t2;
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    double n = double(state.iterations());
    state.counters["step_us"] = step / n;
    state.counters["tick_us"] = tick / n;
    state.counters["visit_us"] = visit / n;
}

// Frames of the frame-time runs: ten minutes at 60 a second (QUILLABY_BENCH_FRAMES sets
// fewer for a smoke run).
int frameTimeFrames() {
    if (char const* text = std::getenv("QUILLABY_BENCH_FRAMES"); text && std::atoi(text) > 0)
        return std::atoi(text);
    return 60 * 600;
}

// Frames of the program's start and loading screen, before its salon day.
constexpr int startFrames = 600;

struct FrameTimeSummary {
    double median {0}, p99 {0}, p999 {0}, longest {0};
    int overTwice {0};
    // The gap in frames that most stalls keep from the one before (0 when they keep
    // none), and whether they do. A stall is a run of slow frames, each within five
    // frames of the last (a busy machine slows frames in bursts); regular means at least
    // four stalls, half of the gaps between them within 2 % (at least two frames) of the
    // commonest.
    int period {0};
    bool regular {false};
};

FrameTimeSummary summarize(std::vector<double> const& times) {
    bench::require(times.size() >= 10, "frame times to summarize");
    auto sorted = times;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&sorted](double fraction) {
        auto index = std::size_t(fraction * double(sorted.size() - 1) + 0.5);
        return sorted[std::min(index, sorted.size() - 1)];
    };
    FrameTimeSummary summary;
    summary.median = at(0.5);
    summary.p99 = at(0.99);
    summary.p999 = at(0.999);
    summary.longest = sorted.back();
    std::vector<int> gaps;
    int lastSlow = -1, lastStall = -1, stalls = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i] <= 2 * summary.median)
            continue;
        ++summary.overTwice;
        int frame = int(i);
        if (lastSlow < 0 || frame - lastSlow > 5) {
            ++stalls;
            if (lastStall >= 0)
                gaps.push_back(frame - lastStall);
            lastStall = frame;
        }
        lastSlow = frame;
    }
    if (stalls >= 4) {
        std::size_t best = 0;
        for (int gap : gaps) {
            int slack = std::max(2, gap / 50);
            auto near = std::size_t(std::count_if(gaps.begin(), gaps.end(),
                [gap, slack](int other) { return std::abs(other - gap) <= slack; }));
            if (near > best) {
                best = near;
                summary.period = gap;
            }
        }
        summary.regular = best * 2 >= gaps.size();
    }
    return summary;
}

void reportFrameTimes(benchmark::State& state, char const* what, std::vector<double> const& times) {
    auto summary = summarize(times);
    state.SetIterationTime(summary.median);
    state.counters["frames"] = double(times.size());
    state.counters["median_ms"] = summary.median * 1e3;
    state.counters["p99_ms"] = summary.p99 * 1e3;
    state.counters["p999_ms"] = summary.p999 * 1e3;
    state.counters["longest_ms"] = summary.longest * 1e3;
    state.counters["p99_x_median"] = summary.p99 / summary.median;
    state.counters["p999_x_median"] = summary.p999 / summary.median;
    state.counters["over_2x_median"] = summary.overTwice;
    state.counters["regular_period"] = summary.regular ? summary.period : 0;
    std::fprintf(stderr,
        "%s: %zu frames, median %.3f ms, p99 %.3f ms (%.2fx), p99.9 %.3f ms (%.2fx), longest "
        "%.3f ms; %d over twice the median%s\n",
        what, times.size(), summary.median * 1e3, summary.p99 * 1e3, summary.p99 / summary.median,
        summary.p999 * 1e3, summary.p999 / summary.median, summary.longest * 1e3, summary.overTwice,
        !summary.regular && summary.period == 0 ? ""
            : summary.regular
            ? (", recurring every " + std::to_string(summary.period) + " frames").c_str()
            : ", at no regular period");
}

// The real program's salon day, its frames timed by the preloaded frame clock.
void programFrameTimes(benchmark::State& state) {
    auto home = bench::freshFolder("frame-times");
    auto timesFile = (home / "frames.txt").string();
    // The start and the loading screen come first: 600 frames more are run and left out.
    auto frames = std::to_string(frameTimeFrames() + startFrames);
    std::vector<double> times;
    for (auto _ : state) {
        pid_t child = fork();
        bench::require(child >= 0, "a child process");
        if (child == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            setenv("HOME", home.c_str(), 1);
            setenv("LD_PRELOAD", build_paths::frameClock(), 1);
            setenv("QUILLABY_FRAME_TIMES", timesFile.c_str(), 1);
            std::string screenshot = (home / "day.png").string();
            char const* arguments[] = {build_paths::program(), "--headless", "--salon-day=20",
                "--frames", frames.c_str(), "--screenshot", screenshot.c_str(), nullptr};
            execv(arguments[0], const_cast<char**>(arguments));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        bench::require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the salon day runs");
        times.clear();
        std::ifstream in(timesFile);
        for (double microseconds; in >> microseconds;)
            times.push_back(microseconds * 1e-6);
        bench::require(
            times.size() + 1 >= std::size_t(frameTimeFrames() + startFrames), "every frame timed");
        times.erase(times.begin(), times.end() - frameTimeFrames());
        reportFrameTimes(state, "the program's salon day", times);
    }
}

void replayFrameTimes(benchmark::State& state) {
    auto const& frame = frameRecording();
    SavedState saved;
    int const frames = frameTimeFrames();
    std::vector<double> times;
    times.reserve(std::size_t(frames));
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        times.clear();
        auto last = Clock::now();
        for (int i = 0; i < frames; ++i) {
            replay(frame);
            glFinish();
            auto now = Clock::now();
            times.push_back(std::chrono::duration<double>(now - last).count());
            last = now;
        }
        reportFrameTimes(state, "the raw replay", times);
    }
}

int registered = [] {
    benchmark::RegisterBenchmark("Salon/parts of the busiest frame", partsOfAFrame)
        ->Unit(benchmark::kMicrosecond);
    // Named as bench::compare names its pairs; on the wall clock, since llvmpipe draws on
    // threads of its own.
    benchmark::RegisterBenchmark("Salon/busiest frame/ours", busyFrame)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Salon/busiest frame/raw replay", rawReplay)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    // One run each (minutes of frames); repetitions give more runs.
    benchmark::RegisterBenchmark("Salon/frame times/ours", programFrameTimes)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("Salon/frame times/raw replay", replayFrameTimes)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->Iterations(1);
    return 0;
}();

}
