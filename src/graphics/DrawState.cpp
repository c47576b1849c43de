#include <graphics/DrawState.hpp>

#include <array>
#include <cstring>

namespace graphics {

namespace {

// Units the record keeps a binding for; a draw on a unit past them always binds.
constexpr unsigned recordedUnits = 8;

enum class ColourKind { Unknown, Bytes, Floats };

// Main thread only, like all drawing; a value per thread keeps tests that draw on
// other threads from sharing it.
struct Known {
    bool flagsValid {false};
    unsigned flags {0};
    // GL_TEXTURE0 + i, or 0 when unknown.
    GLenum activeUnit {0};
    std::array<bool, recordedUnits> textureValid {};
    std::array<GLuint, recordedUnits> texture {};
    ColourKind colourKind {ColourKind::Unknown};
    std::array<GLubyte, 4> colourBytes {};
    std::array<GLfloat, 4> colourFloats {};
    bool blendValid {false};
    GLenum blendSource {GL_ONE};
    GLenum blendTarget {GL_ONE_MINUS_SRC_ALPHA};
    // The buffer the client arrays point into, as its owner said; null when not known.
    void const* arrays {nullptr};
    int runDepth {0};
    unsigned long long changes {0};
    unsigned long long calls {0};
};

thread_local Known known;
// Issues the draws held back, or null when none are.
thread_local void (*heldDraws)() = nullptr;

void issueHeld() {
    if (auto issue = heldDraws) {
        heldDraws = nullptr;
        issue();
    }
}

void apply(unsigned flag, bool on) {
    issueHeld();
    ++known.changes;
    ++known.calls;
    switch (flag) {
    case DrawState::Texture2D:
        on ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        return;
    case DrawState::VertexArray:
        on ? glEnableClientState(GL_VERTEX_ARRAY) : glDisableClientState(GL_VERTEX_ARRAY);
        return;
    case DrawState::ColorArray:
        on ? glEnableClientState(GL_COLOR_ARRAY) : glDisableClientState(GL_COLOR_ARRAY);
        return;
    case DrawState::TexCoordArray:
        on ? glEnableClientState(GL_TEXTURE_COORD_ARRAY)
           : glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        return;
    default:
        return;
    }
}

// Outside a run nothing is trusted: code outside the record may have run since.
bool running() {
    return known.runDepth > 0;
}

// Whether the colour set now stays what GL draws with: only while the colour array is
// known to be off.
bool colourArrayKnownOff() {
    return known.flagsValid && (known.flags & DrawState::ColorArray) == 0;
}

// The index of the active unit in the record, or recordedUnits when it is not recorded.
unsigned activeIndex() {
    if (known.activeUnit == 0) {
        GLint unit = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        known.activeUnit = GLenum(unit);
    }
    unsigned index = known.activeUnit - GL_TEXTURE0;
    return index < recordedUnits ? index : recordedUnits;
}

}

void DrawState::set(unsigned wanted) {
    bool valid = known.flagsValid && running();
    if (valid && known.flags == wanted)
        return;
    for (unsigned flag : {Texture2D, VertexArray, ColorArray, TexCoordArray}) {
        bool on = (wanted & flag) != 0;
        if (!valid || ((known.flags & flag) != 0) != on)
            apply(flag, on);
    }
    // Draws reading the colour array leave the current colour undefined.
    if ((wanted & ColorArray) != 0)
        known.colourKind = ColourKind::Unknown;
    known.flags = wanted;
    known.flagsValid = true;
}

bool DrawState::knownOff(Flag flag) {
    return running() && known.flagsValid && (known.flags & flag) == 0;
}

void DrawState::bindTexture(GLuint name) {
    unsigned index = activeIndex();
    if (running() && index < recordedUnits && known.textureValid[index]
        && known.texture[index] == name)
        return;
    issueHeld();
    ++known.calls;
    glBindTexture(GL_TEXTURE_2D, name);
    if (index < recordedUnits) {
        known.textureValid[index] = true;
        known.texture[index] = name;
    }
}

bool DrawState::boundTexture(GLuint& name) {
    if (!running() || known.activeUnit == 0)
        return false;
    unsigned index = known.activeUnit - GL_TEXTURE0;
    if (index >= recordedUnits || !known.textureValid[index])
        return false;
    name = known.texture[index];
    return true;
}

void DrawState::setColor(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
    std::array<GLubyte, 4> const colour {red, green, blue, alpha};
    bool trusted = colourArrayKnownOff();
    if (running() && trusted && known.colourKind == ColourKind::Bytes
        && known.colourBytes == colour)
        return;
    issueHeld();
    ++known.calls;
    glColor4ub(red, green, blue, alpha);
    known.colourKind = trusted ? ColourKind::Bytes : ColourKind::Unknown;
    known.colourBytes = colour;
}

void DrawState::setColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    std::array<GLfloat, 4> const colour {red, green, blue, alpha};
    bool trusted = colourArrayKnownOff();
    // Compared bit for bit: the same four floats set the same colour.
    if (running() && trusted && known.colourKind == ColourKind::Floats
        && std::memcmp(known.colourFloats.data(), colour.data(), sizeof colour) == 0)
        return;
    issueHeld();
    ++known.calls;
    glColor4f(red, green, blue, alpha);
    known.colourKind = trusted ? ColourKind::Floats : ColourKind::Unknown;
    known.colourFloats = colour;
}

void DrawState::setBlendFunc(GLenum source, GLenum target) {
    if (running() && known.blendValid && known.blendSource == source && known.blendTarget == target)
        return;
    issueHeld();
    ++known.calls;
    glBlendFunc(source, target);
    known.blendValid = true;
    known.blendSource = source;
    known.blendTarget = target;
}

void DrawState::deleteTextures(GLsizei count, GLuint const* names) {
    if (count <= 0)
        return;
    issueHeld();
    ++known.calls;
    glDeleteTextures(count, names);
    for (GLsizei i = 0; i < count; ++i) {
        if (names[i] == 0)
            continue;
        for (unsigned unit = 0; unit < recordedUnits; ++unit) {
            if (known.textureValid[unit] && known.texture[unit] == names[i])
                known.textureValid[unit] = false;
        }
    }
}

void DrawState::activeTexture(GLenum unit) {
    if (running() && known.activeUnit == unit)
        return;
    issueHeld();
    ++known.calls;
    glActiveTexture(unit);
    known.activeUnit = unit;
}

void DrawState::restoreDefaults() {
    issueHeld();
    set(0);
    setColor(GLubyte(255), GLubyte(255), GLubyte(255), GLubyte(255));
    setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void DrawState::forget() {
    issueHeld();
    int depth = known.runDepth;
    auto changes = known.changes;
    auto calls = known.calls;
    known = Known {};
    known.runDepth = depth;
    known.changes = changes;
    known.calls = calls;
}

void DrawState::forgetAfterOwnDraw() {
    issueHeld();
    known.arrays = nullptr;
    known.textureValid.fill(false);
    known.activeUnit = 0;
    known.colourKind = ColourKind::Unknown;
    known.blendValid = false;
}

bool DrawState::inRun() {
    return running();
}

void DrawState::holdDraws(void (*issue)()) {
    if (heldDraws && heldDraws != issue)
        issueHeld();
    heldDraws = issue;
}

void DrawState::issueHeldDraws() {
    issueHeld();
}

bool DrawState::arraysPointInto(void const* buffer) {
    return running() && buffer && known.arrays == buffer;
}

void DrawState::setArraysPointInto(void const* buffer) {
    known.arrays = buffer;
}

void DrawState::takeArrays() {
    issueHeld();
    known.arrays = nullptr;
}

DrawState::Run::Run() {
    if (known.runDepth++ == 0)
        forget();
}

DrawState::Run::~Run() {
    if (known.runDepth == 1)
        restoreDefaults();
    if (--known.runDepth == 0)
        forget();
}

unsigned long long DrawState::changeCount() {
    return known.changes;
}

unsigned long long DrawState::callCount() {
    return known.calls;
}

}
