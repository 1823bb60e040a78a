// The algorithm life cycle on a small tree of fake algorithms with explicit ids.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "FakeAlgorithms.h"
#include "tervan/AlgorithmExceptions.h"

using namespace tervan;

namespace
{
// Enough for a fake::Parent to prepare: blockSize reaches both leaves and enabled the parent; gain
// is left out, which its optional descriptor allows.
Parameters validParameters()
{
    Parameters p;
    p.set("blockSize", 4);
    p.set("enabled", true);
    return p;
}

// resetAfterwards is false, so no reset runs if the prepare succeeds.
std::string prepareMessage(AlgorithmBase& algorithm, const Parameters& p)
{
    return fake::cannotPrepareText(algorithm, p, false);
}
} // namespace

TEST(Algorithm, FailingChecksShowOnePrefixPerLevel)
{
    fake::Leaf leaf("l1");
    // Errors read '[C++ class] Cannot prepare instance: ' and then, for each error, one '[type]
    // id: ' prefix per level from the called algorithm down to the one at fault.
    EXPECT_EQ("[fake::Leaf] Cannot prepare instance: [Leaf] l1: Missing required parameter: blockSize",
              prepareMessage(leaf, Parameters()));
    EXPECT_FALSE(leaf.isPrepared());

    fake::Root root("r");
    Parameters p;
    p.set("enabled", true);
    p.set("b::blockSize", 8); // only the second leaf gets a value
    p.set("gain", 9.f);       // violates the range of both leaves
    // Leaf a reports two errors and leaf b one; they are joined by '; ' in child order, and each
    // repeats the full prefix chain.
    EXPECT_EQ("[fake::Root] Cannot prepare instance: "
              "[Root] r: [Parent] p: [Leaf] a: Missing required parameter: blockSize; "
              "[Root] r: [Parent] p: [Leaf] a: value: 9; violated condition: in [0, 4]; "
              "[Root] r: [Parent] p: [Leaf] b: value: 9; violated condition: in [0, 4]",
              prepareMessage(root, p));
    // A refused prepare changes nothing anywhere in the tree.
    EXPECT_FALSE(root.middle.first.isPrepared());
    EXPECT_FALSE(root.middle.second.isPrepared());
    // b's onPrepare count stays 0: a refused prepare runs no hook.
    EXPECT_EQ(0, root.middle.second.prepareCalls);
}

TEST(Algorithm, PrepareTwiceReleaseAndPrepareAgain)
{
    fake::Parent parent("p", "a", "b");
    const Parameters p = validParameters();
    parent.prepare(p, false);
    EXPECT_TRUE(parent.isPrepared());
    EXPECT_TRUE(parent.first.isPrepared());
    EXPECT_EQ(4, parent.second.blockSize());
    // The parent keeps the parameters it was prepared with; they are emptied once it is no longer
    // prepared.
    EXPECT_EQ(1u, parent.getCurrentPrepareParameters().getRawMap().count("blockSize"));

    // A second prepare on a prepared tree is refused, and canPrepare on a prepared child returns a
    // failing Result.
    EXPECT_EQ("[fake::Parent] Cannot prepare instance: was already prepared", prepareMessage(parent, p));
    EXPECT_FALSE(static_cast<bool>(parent.first.canPrepare(p)));

    // A prepared child shows up under its parent's prefix.
    parent.releaseResources();
    parent.first.prepare(p, false);
    // Unlike the refusal above, this text carries the '[Parent] p:' prefix, and the child's own
    // '[Leaf] a:' does not appear.
    EXPECT_EQ("[fake::Parent] Cannot prepare instance: [Parent] p: was already prepared", prepareMessage(parent, p));

    parent.first.releaseResources();
    // Releasing the only prepared child leaves the whole tree unprepared; the parent's stored
    // parameters were cleared when the parent was released.
    EXPECT_FALSE(parent.isPrepared());
    EXPECT_TRUE(parent.getCurrentPrepareParameters().getRawMap().empty());
    parent.prepare(p, false);
    EXPECT_TRUE(parent.second.isPrepared());
    parent.releaseResources();
    EXPECT_FALSE(parent.first.isPrepared());
    EXPECT_EQ(0, parent.first.blockSize());
    // First leaf's releases: parent release (1), its own release (2), parent release again (3);
    // its own prepare in between adds none.
    EXPECT_EQ(3, parent.first.releaseCalls);

    // Nothing happens on an unprepared tree.
    parent.reset();
    parent.releaseResources();
    EXPECT_EQ(3, parent.first.releaseCalls);
    EXPECT_EQ(0, parent.first.resetCalls);
}

TEST(Algorithm, FailedOnPrepareReleasesTheChildrenPreparedSoFar)
{
    fake::Parent parent("p", "a", "b");
    // The std::runtime_error from the second leaf's onPrepare leaves prepare as itself, not
    // wrapped in CannotPrepare.
    parent.second.throwInPrepare = true;
    EXPECT_THROW(parent.prepare(validParameters(), false), std::runtime_error);
    EXPECT_FALSE(parent.isPrepared());
    EXPECT_FALSE(parent.first.isPrepared());
    EXPECT_FALSE(parent.second.isPrepared());
    // The first leaf had already been prepared, so one release undoes it; the successful retry
    // shows nothing was left half prepared.
    EXPECT_EQ(1, parent.first.releaseCalls);

    parent.second.throwInPrepare = false;
    parent.prepare(validParameters(), false);
    EXPECT_TRUE(parent.isPrepared());
}

TEST(Algorithm, DefaultResetRebuildsOnceAndFailureLeavesUnprepared)
{
    fake::Parent parent("p", "a", "b");
    parent.prepare(validParameters(), false);
    EXPECT_EQ(1, parent.first.prepareCalls);
    EXPECT_EQ(0, parent.first.releaseCalls);
    // The default reset releases each leaf and prepares it again with the stored parameters: one
    // more release, one more prepare, blockSize still 4.
    parent.reset();
    EXPECT_EQ(1, parent.first.resetCalls);
    EXPECT_EQ(1, parent.first.releaseCalls);
    EXPECT_EQ(2, parent.first.prepareCalls);
    EXPECT_EQ(4, parent.first.blockSize());
    EXPECT_TRUE(parent.first.isPrepared());

    // prepare with reset afterwards resets each block once.
    fake::Parent other("q", "c", "d");
    // Two prepare calls per leaf: the prepare itself and the rebuild inside the reset that
    // follows.
    other.prepare(validParameters(), true);
    EXPECT_EQ(1, other.second.resetCalls);
    EXPECT_EQ(2, other.second.prepareCalls);

    // When the rebuild throws, the block is released, not left flagged as prepared.
    parent.first.throwInPrepare = true;
    // The runtime_error from the rebuild leaves reset, and the leaf ends unprepared, so a direct
    // prepare afterwards is accepted.
    EXPECT_THROW(parent.reset(), std::runtime_error);
    EXPECT_FALSE(parent.first.isPrepared());
    parent.first.throwInPrepare = false;
    parent.first.prepare(validParameters(), false);
    EXPECT_TRUE(parent.first.isPrepared());
}

TEST(Algorithm, ProcessChecksStateAndSizes)
{
    fake::Leaf leaf("l");
    Vector<float> in(4), out(4), shortOut(3);
    in[2] = 1.5f;
    try
    {
        leaf.process(in, out);
        // Reached only if process did not throw.
        FAIL();
    }
    catch (const AlgorithmExceptions::CannotProcess& e)
    {
        EXPECT_EQ(std::string("[fake::Leaf] Instance cannot process: was not prepared"), e.what());
    }
    Parameters p;
    p.set("blockSize", 4);
    // gain 2, so the 1.5 at index 2 is expected as 3 in the output.
    p.set("gain", 2.f);
    leaf.prepare(p, true);
    EXPECT_FALSE(leaf.processWasCalledAtLeastOnce());
    try
    {
        // The 3-value output is rejected before onProcess, so processCalls stays 0; process names
        // only the output because the input fits, while canProcess with two short vectors joins
        // both errors with '; '.
        leaf.process(in, shortOut);
        FAIL();
    }
    catch (const AlgorithmExceptions::CannotProcess& e)
    {
        EXPECT_EQ(std::string("[fake::Leaf] Instance cannot process: invalid output: actual size: 3; specified size: [4, 4]"),
                  e.what());
    }
    EXPECT_EQ(0, leaf.processCalls);
    EXPECT_EQ("invalid input: actual size: 3; specified size: [4, 4]; invalid output: actual size: 3; specified size: "
              "[4, 4]",
              leaf.canProcess(shortOut, shortOut).getAggregatedErrors());
    leaf.process(in, out);
    EXPECT_EQ(3.f, out[2]);
    EXPECT_TRUE(leaf.processWasCalledAtLeastOnce());
    leaf.reset(); // keeps the flag
    EXPECT_TRUE(leaf.processWasCalledAtLeastOnce());
    // Release clears the flag that reset kept.
    leaf.releaseResources();
    EXPECT_FALSE(leaf.processWasCalledAtLeastOnce());
}

TEST(Algorithm, AuxOutputStates)
{
    fake::Parent parent("p", "a", "b");
    const Parameter<int>& count = fake::Leaf::AuxOutputs::processCount;
    const Parameter<float> wrongType("processCount");
    const Parameter<int> undeclared("other");
    // Returns the CannotComputeAuxOutput text, or an empty string when the call succeeds.
    auto message = [&](auto& output) {
        try
        {
            parent.computeAuxOutput(output);
        }
        catch (const AlgorithmExceptions::CannotComputeAuxOutput& e)
        {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ("[fake::Parent] Instance cannot compute aux output: was not prepared", message(count));
    parent.prepare(validParameters(), true);
    // Once prepared, the declared output is refused only for lack of a process call, while a
    // same-named Parameter<float> and an undeclared name are refused as unsupported, so both name
    // and type must match.
    EXPECT_EQ("[fake::Parent] Instance cannot compute aux output: process() was not called yet", message(count));
    EXPECT_EQ("[fake::Parent] Instance cannot compute aux output: requested aux output is not supported",
              message(wrongType));
    EXPECT_EQ("[fake::Parent] Instance cannot compute aux output: requested aux output is not supported",
              message(undeclared));

    Vector<float> in(4), out(4);
    parent.first.process(in, out);
    parent.first.process(in, out);
    // The parent answers for the outputs it publishes, by its own state.
    EXPECT_EQ("[fake::Parent] Instance cannot compute aux output: process() was not called yet", message(count));
    parent.process(in, out);
    // The first leaf that computes a value answers.
    EXPECT_EQ(2, parent.computeAuxOutput(count));
    EXPECT_EQ(2, parent.first.computeAuxOutput(count));
    EXPECT_EQ("[fake::Parent] Instance cannot compute aux output: requested aux output is not supported",
              message(undeclared));

    // Without publishing, the children's outputs are not visible.
    fake::Parent hidden("h", "x", "y", AlgorithmBase::PublishOptions::none());
    hidden.prepare(validParameters(), true);
    hidden.first.process(in, out);
    // With publishing off the parent supports no aux outputs; the publishing parent lists two, one
    // processCount per leaf.
    EXPECT_THROW(hidden.computeAuxOutput(count), AlgorithmExceptions::CannotComputeAuxOutput);
    EXPECT_TRUE(hidden.getSupportedAuxOutputs().empty());
    EXPECT_EQ(2u, parent.getSupportedAuxOutputs().size());
}

TEST(Algorithm, FirstAcceptingChildWinsAProcessParameter)
{
    fake::Parent parent("p", "a", "b");
    Parameters mode;
    mode.set("mode", 3);
    // Before prepare the Result carries the single text 'is not prepared'.
    EXPECT_EQ("is not prepared", parent.setProcessParameters(mode).getAggregatedErrors());

    parent.prepare(validParameters(), true);
    // Nobody accepts: failure without texts.
    Result r = parent.setProcessParameters(mode);
    EXPECT_FALSE(static_cast<bool>(r));
    EXPECT_EQ(0, r.getNumErrors());

    parent.first.acceptMode = true;
    parent.second.acceptMode = true;
    r = parent.setProcessParameters(mode);
    EXPECT_TRUE(static_cast<bool>(r));
    // Both children accept, but only the first consumes the value; the second keeps 0.
    EXPECT_EQ(3, parent.first.mode);
    EXPECT_EQ(0, parent.second.mode);
    // The accepted value is recorded in the consuming child's current process parameters, not in
    // the parent's.
    EXPECT_EQ(1u, parent.first.getCurrentProcessParameters().getRawMap().count("mode"));
    EXPECT_EQ(0u, parent.getCurrentProcessParameters().getRawMap().count("mode"));

    parent.first.acceptMode = false;
    // With the first child declining, the new value passes to the second.
    mode.set("mode", 5);
    EXPECT_TRUE(static_cast<bool>(parent.setProcessParameters(mode)));
    EXPECT_EQ(5, parent.second.mode);

    // A parent can drive a child directly.
    EXPECT_TRUE(static_cast<bool>(parent.second.setProcessParameterInternal("mode", any(6))));
    EXPECT_EQ(6, parent.second.mode);

    // Without publishing, nothing is forwarded.
    fake::Parent hidden("h", "x", "y", AlgorithmBase::PublishOptions::none());
    hidden.prepare(validParameters(), true);
    hidden.first.acceptMode = true;
    EXPECT_FALSE(static_cast<bool>(hidden.setProcessParameters(mode)));

    // Release forgets accepted process parameters.
    parent.releaseResources();
    EXPECT_TRUE(parent.second.getCurrentProcessParameters().getRawMap().empty());
}

TEST(Algorithm, IdsAndTreeLinks)
{
    fake::Leaf a(""), b("");
    // Empty ids are replaced by generated ids that differ per instance; makeUniqueId with an empty
    // prefix reproduces a's, and a prefix is joined to it by the separator.
    EXPECT_NE(a.getId(), b.getId());
    EXPECT_EQ(makeUniqueId(&a, "", "-"), a.getId());
    EXPECT_EQ("pre-" + makeUniqueId(&a, "", "-"), makeUniqueId(&a, "pre", "-"));

    fake::Parent parent("p", "a", "b");
    EXPECT_EQ(&parent, parent.first.getParent());
    // getChildren keeps registration order: first, then second.
    ASSERT_EQ(2u, parent.getChildren().size());
    EXPECT_EQ(&parent.second, parent.getChildren()[1]);
    {
        fake::Root* root = new fake::Root("r");
        fake::Leaf& leaf = root->middle.first;
        // In the three-level tree a leaf's parent is the middle Parent, not the root.
        EXPECT_EQ(&root->middle, leaf.getParent());
        delete root;
    }

    // Supported lists: own entries, then the publishing children's, in child order.
    const std::vector<ParameterInfo> list = parent.getSupportedPrepareParameters();
    // Five entries: the parent's enabled, then blockSize and gain for each leaf, so index 3 is the
    // second leaf's required blockSize and index 4 its optional gain with the validator's text.
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ("enabled", list[0].getName());
    EXPECT_EQ(&parent, list[0].getAlgorithm());
    EXPECT_EQ("blockSize", list[3].getName());
    EXPECT_EQ(&parent.second, list[3].getAlgorithm());
    EXPECT_TRUE(list[3].isRequired());
    EXPECT_FALSE(list[4].isRequired());
    EXPECT_EQ("in [0, 4]", list[4].getConstraints());
}
