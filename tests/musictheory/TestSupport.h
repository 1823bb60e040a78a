/*
 * Shared gtest helpers for the music-theory tests: a macro that checks both the type and the exact
 * what() text of a thrown exception, the list of the 35 spelled pitch classes, and a reader for
 * CSV fixtures. fixtureDir picks the folder from an environment variable or a build-time macro,
 * and readCsv calls it on every read, so setting the variable before a test redirects all fixture
 * reads. A missing fixture is reported as a non-fatal failure with no rows returned, and the test
 * goes on.
 */
#pragma once
// Helpers shared by the music theory tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MusicTheory/Exceptions.h"
#include "MusicTheory/PitchClass.h"

/**
 * Evaluates the expression and expects it to throw `type` (or a class derived from it) with what()
 * equal to `text`. The cast keeps "T(x::y)" an expression rather than a declaration.
 */
#define EXPECT_THROW_WHAT(statement, type, text)                                                       \
    do                                                                                                 \
    {                                                                                                  \
        bool bThrown_ = false;                                                                         \
        try                                                                                            \
        {                                                                                              \
            static_cast<void>(statement);                                                              \
        }                                                                                              \
        catch (const type& e_)                                                                         \
        {                                                                                              \
            bThrown_ = true;                                                                           \
            EXPECT_EQ(std::string(e_.what()), std::string(text));                                      \
        }                                                                                              \
        catch (...)                                                                                    \
        {                                                                                              \
            ADD_FAILURE() << "wrong exception type from: " #statement;                                 \
            bThrown_ = true;                                                                           \
        }                                                                                              \
        EXPECT_TRUE(bThrown_) << "no exception from: " #statement;                                    \
    } while (0)

namespace TestSupport
{
/** Message of every operation that is not defined on the pitch class "none". */
constexpr const char* kNoneOp = "Operation is not defined on AlphabeticPitchClass::none.";

/** The 35 spelled predefined pitch classes in predefined order (letter, then modifier -2..+2). */
inline std::vector<const tervan::MusicTheory::PitchClass*> spelledPitchClasses()
{
    using tervan::MusicTheory::PitchClass;
    // Ordered from letter C to B and, within each letter, from double flat to double sharp, five
    // per letter, so index = 5 × letter + modifier + 2. FSharp, for example, is 5 × 3 + 1 + 2 =
    // 18.
    return {&PitchClass::CDoubleFlat, &PitchClass::CFlat, &PitchClass::C, &PitchClass::CSharp, &PitchClass::CDoubleSharp,
            &PitchClass::DDoubleFlat, &PitchClass::DFlat, &PitchClass::D, &PitchClass::DSharp, &PitchClass::DDoubleSharp,
            &PitchClass::EDoubleFlat, &PitchClass::EFlat, &PitchClass::E, &PitchClass::ESharp, &PitchClass::EDoubleSharp,
            &PitchClass::FDoubleFlat, &PitchClass::FFlat, &PitchClass::F, &PitchClass::FSharp, &PitchClass::FDoubleSharp,
            &PitchClass::GDoubleFlat, &PitchClass::GFlat, &PitchClass::G, &PitchClass::GSharp, &PitchClass::GDoubleSharp,
            &PitchClass::ADoubleFlat, &PitchClass::AFlat, &PitchClass::A, &PitchClass::ASharp, &PitchClass::ADoubleSharp,
            &PitchClass::BDoubleFlat, &PitchClass::BFlat, &PitchClass::B, &PitchClass::BSharp, &PitchClass::BDoubleSharp};
}

/** Folder of the committed oracle fixtures: $TERVAN_SOURCE_DIR/tests/musictheory/fixtures, else the compile-time path. */
inline std::string fixtureDir()
{
    // When set, the environment variable overrides the compiled-in path. It names the source root,
    // and the fixture subfolder is appended to it.
    if (const char* root = std::getenv("TERVAN_SOURCE_DIR"))
        return std::string(root) + "/tests/musictheory/fixtures";
    // The build must define TERVAN_MUSICTHEORY_FIXTURE_DIR for this header to compile.
    return TERVAN_MUSICTHEORY_FIXTURE_DIR;
}

/** Rows of a CSV fixture, without comment lines (#...) and without the header line. */
inline std::vector<std::vector<std::string>> readCsv(const std::string& fileName)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(fixtureDir() + "/" + fileName);
    // A missing or unreadable file adds a non-fatal failure and returns an empty list, so a caller
    // looping over the rows simply checks nothing more.
    if (!in)
    {
        ADD_FAILURE() << "cannot open fixture " << fixtureDir() << "/" << fileName;
        return rows;
    }
    std::string line;
    bool bHeader = true;
    while (std::getline(in, line))
    {
        // Blank lines and lines starting with '#' are skipped anywhere, even before the header.
        if (line.empty() || line[0] == '#')
            continue;
        // The first remaining line is taken as the header and dropped unread; the order of the
        // columns is left to the caller.
        if (bHeader)
        {
            bHeader = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        // Splits on every comma with no quoting. Consecutive commas give an empty field but a
        // trailing comma adds none, so "a,,b" gives three fields and "a,b," gives two.
        while (std::getline(ss, field, ','))
            fields.push_back(field);
        // Each row keeps its own field count; nothing checks that it matches the header.
        rows.push_back(fields);
    }
    return rows;
}
} // namespace TestSupport
