// Selectors, the bracketed name, and the two listings on a fixed tree.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FakeAlgorithms.h"
#include "tervan/AlgorithmUtils.h"
#include "tervan/SelectorUtils.h"

using namespace tervan;

namespace
{
// Tracker (t) -> Fft f1, Fft f2, Group (g) -> Fft f3, Hopping h1
class Group : public Algorithm<Vector<float>, Vector<float> >
{
public:
    // f3 publishes everything to the group; h1 publishes nothing.
    Group() : Algorithm("Group", "g"), fft("f3", "Fft"), hopping("h1", "Hopping")
    {
        registerChildAlgorithm(fft, PublishOptions::all(), -1);
        registerChildAlgorithm(hopping, PublishOptions::none(), -1);
    }
    fake::Leaf fft;
    fake::Leaf hopping;

protected:
    void onProcess(const Vector<float>&, Vector<float>&) override {}
};

class Tracker : public Algorithm<Vector<float>, Vector<float> >
{
public:
    // f1 publishes everything, f2 nothing, and the group only its supported prepare parameters,
    // which decides what PrintSupportedParameters lists.
    Tracker() : Algorithm("Tracker", "t"), fft1("f1", "Fft"), fft2("f2", "Fft")
    {
        registerChildAlgorithm(fft1, PublishOptions::all(), -1);
        registerChildAlgorithm(fft2, PublishOptions::none(), -1);
        registerChildAlgorithm(group, PublishOptions().publishSupportedPrepareParameters(true), -1);
    }
    fake::Leaf fft1;
    fake::Leaf fft2;
    Group group;

protected:
    void onProcess(const Vector<float>&, Vector<float>&) override {}
};

// Comma-joined ids; an empty list gives '', which the selector table uses for 'nothing selected'.
std::string ids(const std::vector<const AlgorithmBase*>& list)
{
    std::string s;
    for (const AlgorithmBase* a : list)
        s += (s.empty() ? "" : ",") + a->getId();
    return s;
}
} // namespace

TEST(AlgorithmUtils, TokenizerExamples)
{
    typedef std::vector<std::string> Tokens;
    using AlgorithmUtils::SelectorUtils::Tokenizer;
    // Spaces around '>' fold into the combinator, any other run of spaces between names becomes
    // one ' ' token, outer spaces are dropped, a leading '>' yields an empty first token, and '#'
    // stays inside its token.
    EXPECT_EQ((Tokens{"A", " ", "B"}), Tokenizer::tokenize("A B"));
    EXPECT_EQ((Tokens{"A", ">", "B"}), Tokenizer::tokenize("A > B"));
    EXPECT_EQ((Tokens{"A", ">", "B"}), Tokenizer::tokenize("A>B"));
    EXPECT_EQ((Tokens{"A", " ", "B"}), Tokenizer::tokenize("  A   B  "));
    EXPECT_EQ((Tokens{"", ">", "A"}), Tokenizer::tokenize(">A"));
    EXPECT_EQ((Tokens{"A", ">"}), Tokenizer::tokenize("A >"));
    EXPECT_EQ(Tokens{}, Tokenizer::tokenize("   "));
    EXPECT_EQ((Tokens{"Fft#x"}), Tokenizer::tokenize("Fft#x"));
}

TEST(AlgorithmUtils, SelectorTable)
{
    Tracker tracker;
    struct Case
    {
        const char* selector;
        const char* ids;
    };
    // Type names match case-sensitively, '#id' matches an id and 'Type#id' needs both; 'A > B'
    // selects direct children and 'A B' any descendant; publish options do not hide f2 or h1, the
    // root can select itself, and results come in tree order.
    const Case cases[] = {
        {"Fft", "f1,f2,f3"},
        {"#f2", "f2"},
        {"Fft#f3", "f3"},
        {"Hopping#f3", ""},
        {"Nothing", ""},
        {"Tracker > Fft", "f1,f2"},
        {"Tracker>Fft", "f1,f2"},
        {"Tracker Fft", "f1,f2,f3"},
        {"Group > Fft", "f3"},
        {"Tracker Group > Hopping", "h1"},
        {"Tracker > Group > Hopping", "h1"},
        {"Tracker > Hopping", ""},
        {"#t", "t"},
        {"Tracker", "t"},
        {"fft", ""},
        // No element after a combinator, or nothing at all: nothing is selected.
        {"Tracker >", ""},
        {"Tracker > ", ""},
        {"", ""},
        {"   ", ""},
        {">Fft", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ids, ids(AlgorithmUtils::selectAlgorithms(tracker, c.selector))) << "'" << c.selector << "'";
}

TEST(AlgorithmUtils, FormatAndPrintTree)
{
    fake::Leaf hopping("h1", "Hopping");
    EXPECT_EQ("[Hopping] h1", AlgorithmUtils::formatAlgorithmTypeAndId(hopping));

    Tracker tracker;
    Parameters p;
    p.set("blockSize", 1024);
    p.set("gain", 0.5f);
    p.set("Fft::blockSize", 2048);
    p.set("unused", true);
    p.set("f2::unused", std::vector<int>{1});
    // The non-publishing f2 and h1 still receive blockSize and gain, and names no leaf supports,
    // 'unused' and 'f2::unused', are left out of the printout.
    tracker.prepare(p, true);
    tracker.fft1.acceptMode = true;
    Parameters mode;
    mode.set("mode", 2);
    ASSERT_TRUE(static_cast<bool>(tracker.setProcessParameters(mode)));
    // Leaf::onSetProcessParameter declines 'flag', so it is not recorded and does not appear under
    // f1.
    tracker.fft1.setProcessParameterInternal("flag", any(true));

    std::ostringstream out;
    AlgorithmUtils::printTree(tracker, out);
    // Each depth level indents the '-[type] id' line by 4 more spaces, and a node's values sit 5
    // spaces past its dash, one 'name=value' per line.
    EXPECT_EQ("-[Tracker] t\n"
              "    -[Fft] f1\n"
              "         blockSize=1024\n"
              "         gain=0.5\n"
              "         mode=2\n"
              "    -[Fft] f2\n"
              "         blockSize=1024\n"
              "         gain=0.5\n"
              "    -[Group] g\n"
              "        -[Fft] f3\n"
              "             blockSize=1024\n"
              "             gain=0.5\n"
              "        -[Hopping] h1\n"
              "             blockSize=1024\n"
              "             gain=0.5\n",
              out.str());
    // The type-addressed 'Fft::blockSize' reached fft1 itself.
    EXPECT_EQ(2048, tracker.fft1.blockSize());

    fake::Leaf leaf("x");
    Parameters odd;
    odd.set("blockSize", 3);
    odd.set("gain", 1.f);
    leaf.prepare(odd, true);
    leaf.acceptMode = true;
    leaf.setProcessParameterInternal("mode", any(1));
    std::ostringstream shown;
    AlgorithmUtils::printTree(leaf, shown);
    EXPECT_EQ("-[Leaf] x\n     blockSize=3\n     gain=1\n     mode=1\n", shown.str());
}

TEST(AlgorithmUtils, ValueTextsInTheTree)
{
    // Holder consumes every process parameter without checking it, so each value set below is
    // recorded and printed.
    struct Holder : public Algorithm<Vector<float>, Vector<float> >
    {
        Holder() : Algorithm("Holder", "") {}
        void onProcess(const Vector<float>&, Vector<float>&) override {}
        SetProcessParameterResult onSetProcessParameter(const std::string&, const any&) override
        {
            return SetProcessParameterResult::wasConsumed(Result(true), false);
        }
    } holder;
    holder.prepare(Parameters(), true);
    holder.setProcessParameterInternal("b", any(false));
    holder.setProcessParameterInternal("d", any(0.1));
    holder.setProcessParameterInternal("f", any(1.f / 3.f));
    holder.setProcessParameterInternal("l", any(std::vector<int>{1}));
    holder.setProcessParameterInternal("n", any());
    holder.setProcessParameterInternal("t", any(true));
    std::ostringstream out;
    AlgorithmUtils::printTree(holder, out);
    // Expected texts: bools as false or true, 0.1 as 0.1, 1/3 as 0.333333, and both the vector and
    // the empty any as <?>; the id comes from getId because Holder was given an empty one.
    const std::string expected = "-[Holder] " + holder.getId() +
                                 "\n     b=false\n     d=0.1\n     f=0.333333\n     l=<?>\n     n=<?>\n     t=true\n";
    EXPECT_EQ(expected, out.str());
}

TEST(AlgorithmUtils, PrintSupportedParameters)
{
    Tracker tracker;
    std::ostringstream out;
    AlgorithmUtils::printSupportedParameters(tracker, out);
    // Lines read ' [type] id: ', a type letter, the name, the validator text, and ' (required)'
    // where it applies. Only f1 and f3 appear: f2 and h1 publish nothing, and the group passes on
    // f3's prepare parameters but not its mode or processCount.
    EXPECT_EQ("supported prepare parameters: \n"
              " [Fft] f1: i blockSize > 0 (required)\n"
              " [Fft] f1: f gain in [0, 4]\n"
              " [Fft] f3: i blockSize > 0 (required)\n"
              " [Fft] f3: f gain in [0, 4]\n"
              "\n"
              "supported process parameters: \n"
              " [Fft] f1: i mode \n"
              "\n"
              "supported aux outputs: \n"
              " [Fft] f1: i processCount \n"
              "\n",
              out.str());

    Group group;
    std::ostringstream none;
    AlgorithmUtils::printSupportedParameters(group.hopping, none);
    // On a leaf called directly, the prepare section header is still printed.
    EXPECT_NE(std::string::npos, none.str().find("supported prepare parameters: "));
}
