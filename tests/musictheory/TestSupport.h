#pragma once
// Helpers shared by the music theory tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MusicTheory/Exceptions.h"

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
/** Folder of the committed oracle fixtures: $TERVAN_SOURCE_DIR/tests/musictheory/fixtures, else the compile-time path. */
inline std::string fixtureDir()
{
    if (const char* root = std::getenv("TERVAN_SOURCE_DIR"))
        return std::string(root) + "/tests/musictheory/fixtures";
    return TERVAN_MUSICTHEORY_FIXTURE_DIR;
}

/** Rows of a CSV fixture, without comment lines (#...) and without the header line. */
inline std::vector<std::vector<std::string>> readCsv(const std::string& fileName)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(fixtureDir() + "/" + fileName);
    if (!in)
    {
        ADD_FAILURE() << "cannot open fixture " << fixtureDir() << "/" << fileName;
        return rows;
    }
    std::string line;
    bool bHeader = true;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        if (bHeader)
        {
            bHeader = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}
} // namespace TestSupport
