/*
 * Checks that a library wrapper opens the first name that loads, explains a failure in the
 * caller's string, and looks up functions only in what it opened.
 */
#include <base/SharedLibrary.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// libm is there on every machine the program runs on; the other names are not.
struct OpenCase {
    char const* what;
    std::initializer_list<char const*> names;
    bool opens;
};

TEST(SharedLibrary, OpensTheFirstNameThatOpensAndSaysWhyNoneDid) {
    OpenCase const cases[] = {
        {"present", {"libm.so.6"}, true},
        {"absent, then present", {"libquillaby-absent.so.1", "libm.so.6"}, true},
        {"absent", {"libquillaby-absent.so.1"}, false},
        {"two absent", {"libquillaby-absent.so.1", "libquillaby-gone.so.2"}, false},
        {"no names", {}, false},
    };
    for (auto const& c : cases) {
        base::SharedLibrary library;
        // Starts non-empty so the success cases prove that open clears it.
        std::string reason = "stale";
        EXPECT_EQ(library.open(c.names, reason), c.opens) << c.what;
        if (c.opens) {
            EXPECT_TRUE(reason.empty()) << c.what;
        } else {
            EXPECT_EQ(library.symbol("cos"), nullptr) << c.what;
            // Every name tried must appear in the reason; with no names this loop checks nothing.
            for (char const* name : c.names)
                EXPECT_NE(reason.find(name), std::string::npos) << c.what << ": " << reason;
        }
    }
}

TEST(SharedLibrary, FindsTheLibrarysFunctionsAndNothingElse) {
    base::SharedLibrary library;
    std::string reason;
    ASSERT_TRUE(library.open({"libm.so.6"}, reason)) << reason;
    // The compiler cannot check this cast, so it must state the real C signature of cos.
    auto* cosine = reinterpret_cast<double (*)(double)>(library.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.symbol("quillaby_no_such_function"), nullptr);
    // Opening again keeps the library it has.
    EXPECT_TRUE(library.open({"libquillaby-absent.so.1"}, reason));
    // The same absent name fails on a fresh object, so finding cos here shows libm was neither
    // replaced nor closed.
    EXPECT_NE(library.symbol("cos"), nullptr);
}

TEST(SharedLibrary, ANeverOpenedLibraryHasNoSymbols) {
    base::SharedLibrary library;
    EXPECT_EQ(library.symbol("cos"), nullptr);
}

}
