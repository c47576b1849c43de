#include <graphics/FontFace.hpp>

#include <base/Log.hpp>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace graphics {

namespace {

// Font files above this size are not fonts the program ships or the system offers; refusing
// them early keeps a stray path from reading a huge file into memory.
constexpr std::uintmax_t maxFontFileSize = 64u * 1024 * 1024;

// The one FreeType library of the process and the lock that every FreeType call takes.
struct Library {
    std::mutex mutex;
    FT_Library library {nullptr};

    Library() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            base::logLine("FontFace: FreeType could not be started");
        }
    }
};

// Never destroyed: fonts kept by other statics (and cairo's caches) are released during exit,
// in no order that could be relied on, and each release takes the lock.
Library& freeType() {
    static Library& library = *std::make_unique<Library>().release();
    return library;
}

// What cairo's face owns: its own FreeType face and a share of the bytes under it.
struct CairoFaceData {
    FT_Face face {nullptr};
    std::shared_ptr<std::vector<std::uint8_t> const> bytes;
};

cairo_user_data_key_t cairoFaceDataKey;

void destroyCairoFaceData(void* data) {
    std::unique_ptr<CairoFaceData> owned(static_cast<CairoFaceData*>(data));
    std::lock_guard lock(freeType().mutex);
    FT_Done_Face(owned->face);
}

std::uint32_t readU32(std::vector<std::uint8_t> const& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16
        | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// FreeType reads tables only when asked, so a file cut short or with a forged table directory
// opens as if whole. Every table the directory lists (of the first font of a collection) must
// lie within the file. Wrapped forms (WOFF) are FreeType's own to check.
bool tablesWithinFile(std::vector<std::uint8_t> const& bytes) {
    std::size_t const size = bytes.size();
    if (size < 12)
        return false;
    std::size_t directory = 0;
    std::uint32_t version = readU32(bytes, 0);
    if (version == FontFace::tag('t', 't', 'c', 'f')) {
        if (size < 16 || readU32(bytes, 8) == 0)
            return false;
        directory = readU32(bytes, 12);
        if (directory > size || size - directory < 12)
            return false;
        version = readU32(bytes, directory);
    }
    if (version != 0x00010000 && version != FontFace::tag('t', 'r', 'u', 'e')
        && version != FontFace::tag('O', 'T', 'T', 'O')
        && version != FontFace::tag('t', 'y', 'p', '1'))
        return true;
    std::size_t count = std::size_t(bytes[directory + 4]) << 8 | bytes[directory + 5];
    if ((size - directory - 12) / 16 < count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t record = directory + 12 + 16 * i;
        std::uint64_t offset = readU32(bytes, record + 8);
        std::uint64_t length = readU32(bytes, record + 12);
        if (offset + length > size)
            return false;
    }
    return true;
}

FT_Face openFace(std::vector<std::uint8_t> const& bytes) {
    FT_Face face = nullptr;
    auto& library = freeType();
    if (!library.library)
        return nullptr;
    if (FT_New_Memory_Face(library.library, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0)
        return nullptr;
    return face;
}

}

// What faces of the same bytes share: the bytes, the FreeType face the questions go to, the
// design metrics read from it, and the face cairo draws with (made on first use).
struct FontFace::Loaded {
    std::shared_ptr<std::vector<std::uint8_t> const> bytes;
    FT_Face face {nullptr};
    std::string familyName;
    std::string styleName;
    std::string postScriptName;
    int unitsPerEm {0};
    int ascent {0};
    int descent {0};
    int lineGap {0};
    int capHeight {0};
    int xHeight {0};
    int numberOfGlyphs {0};
    mutable std::once_flag cairoOnce;
    mutable cairo_font_face_t* cairoFace {nullptr};

    explicit Loaded(std::vector<std::uint8_t> data)
        : bytes(std::make_shared<std::vector<std::uint8_t> const>(std::move(data))) { }
    Loaded(Loaded const&) = delete;
    Loaded& operator=(Loaded const&) = delete;
    ~Loaded() {
        if (cairoFace)
            cairo_font_face_destroy(cairoFace);
        std::lock_guard lock(freeType().mutex);
        if (face)
            FT_Done_Face(face);
    }

    // Opens the bytes and reads the metrics; false and one logged line (naming origin) when
    // they are no scalable font or a damaged one.
    bool load(std::string const& origin);
    cairo_font_face_t* drawingFace(std::string const& origin) const;
};

base::Ref<FontFace> FontFace::createWithFile(std::filesystem::path const& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > maxFontFileSize) {
        base::logLine("FontFace: cannot read the font file " + path.string());
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        base::logLine("FontFace: cannot read the font file " + path.string());
        return nullptr;
    }
    return createWithData(std::move(bytes), path.string());
}

base::Ref<FontFace> FontFace::createWithData(std::vector<std::uint8_t> bytes, std::string origin) {
    // The fonts loaded and still in use by some face, by the size of their bytes. An entry
    // whose font has gone is dropped when a font of that size is next looked for. Never
    // destroyed, as the FreeType library is not.
    struct LoadedFonts {
        std::mutex mutex;
        std::multimap<std::size_t, std::weak_ptr<Loaded const>> bySize;
    };
    static LoadedFonts& fonts = *std::make_unique<LoadedFonts>().release();
    std::shared_ptr<Loaded const> loaded;
    {
        // Held while a new font loads, so that two threads loading the same bytes load them
        // once.
        std::lock_guard lock(fonts.mutex);
        auto [first, last] = fonts.bySize.equal_range(bytes.size());
        for (auto entry = first; entry != last && !loaded;) {
            auto live = entry->second.lock();
            if (!live) {
                entry = fonts.bySize.erase(entry);
                continue;
            }
            if (*live->bytes == bytes)
                loaded = std::move(live);
            ++entry;
        }
        if (!loaded) {
            auto size = bytes.size();
            auto fresh = std::make_shared<Loaded>(std::move(bytes));
            if (!fresh->load(origin))
                return nullptr;
            fonts.bySize.emplace(size, fresh);
            loaded = std::move(fresh);
        }
    }
    return base::make<FontFace>(Private {}, std::move(loaded), std::move(origin));
}

FontFace::FontFace(Private, std::shared_ptr<Loaded const> loaded, std::string origin)
    : loaded_(std::move(loaded))
    , origin_(std::move(origin))
    , familyName_(loaded_->familyName)
    , styleName_(loaded_->styleName)
    , postScriptName_(loaded_->postScriptName)
    , unitsPerEm_(loaded_->unitsPerEm)
    , ascent_(loaded_->ascent)
    , descent_(loaded_->descent)
    , lineGap_(loaded_->lineGap)
    , capHeight_(loaded_->capHeight)
    , xHeight_(loaded_->xHeight)
    , numberOfGlyphs_(loaded_->numberOfGlyphs) {
}

FontFace::~FontFace() = default;

bool FontFace::Loaded::load(std::string const& origin) {
    std::lock_guard lock(freeType().mutex);
    face = openFace(*bytes);
    if (!face) {
        base::logLine("FontFace: " + origin + " is no font that can be read");
        return false;
    }
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        base::logLine("FontFace: " + origin + " is no scalable font");
        return false;
    }
    if (FT_IS_SFNT(face) && !tablesWithinFile(*bytes)) {
        base::logLine("FontFace: " + origin + " is damaged: a table lies outside the file");
        return false;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    familyName = face->family_name ? face->family_name : "";
    styleName = face->style_name ? face->style_name : "";
    if (char const* name = FT_Get_Postscript_Name(face))
        postScriptName = name;
    unitsPerEm = face->units_per_EM;
    ascent = face->ascender;
    descent = face->descender;
    lineGap = std::max(0, face->height - (face->ascender - face->descender));
    numberOfGlyphs = int(face->num_glyphs);

    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version >= 2 && os2->version != 0xFFFF) {
        capHeight = os2->sCapHeight;
        xHeight = os2->sxHeight;
    }
    // The top of an outline in font units, for fonts whose OS/2 table leaves the height out.
    auto top = [this](char32_t character) {
        FT_UInt glyph = FT_Get_Char_Index(face, character);
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0)
            return 0;
        return int(face->glyph->metrics.horiBearingY);
    };
    if (capHeight <= 0)
        capHeight = top(U'H');
    if (xHeight <= 0)
        xHeight = top(U'x');
    return true;
}

std::optional<std::vector<std::uint8_t>> FontFace::copyTable(std::uint32_t tag) const {
    std::lock_guard lock(freeType().mutex);
    FT_Face face = loaded_->face;
    if (!FT_IS_SFNT(face))
        return std::nullopt;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> table(length);
    if (length > 0 && FT_Load_Sfnt_Table(face, tag, 0, table.data(), &length) != 0)
        return std::nullopt;
    table.resize(length);
    return table;
}

void FontFace::glyphAdvances(std::span<GlyphId const> glyphs, std::span<int> advances) const {
    std::lock_guard lock(freeType().mutex);
    FT_Face face = loaded_->face;
    for (std::size_t i = 0; i < glyphs.size() && i < advances.size(); ++i) {
        FT_Fixed advance = 0;
        if (glyphs[i] >= face->num_glyphs
            || FT_Get_Advance(face, glyphs[i], FT_LOAD_NO_SCALE, &advance) != 0)
            advance = 0;
        advances[i] = int(advance);
    }
}

int FontFace::glyphAdvance(GlyphId glyph) const {
    int advance = 0;
    glyphAdvances({&glyph, 1}, {&advance, 1});
    return advance;
}

GlyphId FontFace::glyphForCharacter(char32_t character) const {
    std::lock_guard lock(freeType().mutex);
    FT_UInt glyph = FT_Get_Char_Index(loaded_->face, character);
    return glyph <= 0xFFFF ? GlyphId(glyph) : 0;
}

cairo_font_face_t* FontFace::cairoFace() const {
    return loaded_->drawingFace(origin_);
}

cairo_font_face_t* FontFace::Loaded::drawingFace(std::string const& origin) const {
    std::call_once(cairoOnce, [this, &origin] {
        auto data = std::make_unique<CairoFaceData>();
        data->bytes = bytes;
        {
            std::lock_guard lock(freeType().mutex);
            data->face = openFace(*bytes);
        }
        if (!data->face) {
            base::logLine("FontFace: cannot open " + origin + " for drawing");
            return;
        }
        cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(data->face, 0);
        if (cairo_font_face_status(made) != CAIRO_STATUS_SUCCESS
            || cairo_font_face_set_user_data(
                   made, &cairoFaceDataKey, data.get(), destroyCairoFaceData)
                != CAIRO_STATUS_SUCCESS) {
            base::logLine("FontFace: cairo cannot draw with " + origin);
            cairo_font_face_destroy(made);
            std::lock_guard lock(freeType().mutex);
            FT_Done_Face(data->face);
            return;
        }
        [[maybe_unused]] CairoFaceData* ownedByCairo = data.release();
        cairoFace = made;
    });
    return cairoFace;
}

}
