/*
 * Defines three small test algorithms on Vector<float>. Leaf registers a required blockSize, an
 * optional gain, a mode process parameter and a processCount aux output, and counts its prepare,
 * reset, release and process hook calls in public fields. Tests flip its throwInPrepare and
 * acceptMode switches to make prepare throw or to make mode be consumed. Parent owns two Leaf
 * members registered as children with one set of publish options, and Root owns one Parent, giving
 * a three-level tree. cannotPrepareText turns a refused prepare into its message so tests can
 * compare whole error strings.
 */
#pragma once
// Small algorithms with explicit ids for the life-cycle, parameter and tree tests. Each counts
// its hook calls.

#include <stdexcept>
#include <string>

#include "tervan/Algorithm.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/Parameter.h"
#include "tervan/Validators.h"
#include "trvVector.h"

namespace fake
{
using namespace tervan;

/// Copies its input times gain; input and output are fixed to blockSize once prepared.
class Leaf : public Algorithm<Vector<float>, Vector<float> >
{
public:
    // Static descriptors defined in FakeAlgorithms.cpp and registered by the constructor; their
    // names are the keys tests put into Parameters.
    struct PrepareParameters
    {
        static const Parameter<int> blockSize;
        static const OptionalParameter<float> gain;
    };
    struct ProcessParameters
    {
        static const Parameter<int> mode;
    };
    struct AuxOutputs
    {
        static const Parameter<int> processCount;
    };

    // type is what selectors match and what '[type] id' prefixes show, so tests pass 'Fft' or
    // 'Hopping' to reuse this class; the id tests expect an empty id to be replaced by a generated
    // one.
    explicit Leaf(const std::string& id, const std::string& type = "Leaf") : Algorithm(type, id)
    {
        registerSupportedPrepareParameter(PrepareParameters::blockSize);
        registerSupportedPrepareParameter(PrepareParameters::gain);
        registerSupportedProcessParameter(ProcessParameters::mode);
        registerSupportedAuxOutput(AuxOutputs::processCount);
    }

    Specification<Vector<float> > getInputRequirements() const override
    {
        return isPrepared() ? Specification<Vector<float> >(m_iBlockSize) : Specification<Vector<float> >();
    }
    Specification<Vector<float> > getOutputRequirements() const override { return getInputRequirements(); }

    int blockSize() const { return m_iBlockSize; }
    float gain() const { return m_fGain; }

    // When false, mode is declined, and a parent then offers it to its next child.
    bool acceptMode = false;
    // Makes onPrepare throw a std::runtime_error after the call has been counted.
    bool throwInPrepare = false;
    int mode = 0;
    int prepareCalls = 0;
    int resetCalls = 0;
    int releaseCalls = 0;
    int processCalls = 0;

protected:
    void onPrepare(const Parameters& parameters) override
    {
        // Counted before the throw, so a failed prepare still shows as a call.
        ++prepareCalls;
        if (throwInPrepare)
            throw std::runtime_error("prepare failed");
        m_iBlockSize = parameters.get(PrepareParameters::blockSize, this);
        m_fGain = parameters.get(PrepareParameters::gain, this);
    }
    void onReset() override
    {
        ++resetCalls;
        // Counts, then keeps the base reset, which the tests show releasing and preparing again
        // with the stored parameters.
        Algorithm::onReset();
    }
    void onReleaseResources() override
    {
        ++releaseCalls;
        // Zeroed so blockSize() reads 0 once released.
        m_iBlockSize = 0;
    }
    SetProcessParameterResult onSetProcessParameter(const std::string& key, const any& value) override
    {
        // Any key other than mode, or mode while acceptMode is off, is reported as not consumed.
        if (key != ProcessParameters::mode.getName() || !acceptMode)
            return SetProcessParameterResult::wasNotConsumed(true);
        // The value must hold an int for this any_cast to succeed.
        mode = any_cast<int>(value);
        return SetProcessParameterResult::wasConsumed(Result(true), true);
    }
    any onComputeAuxOutput(const std::string& name) override
    {
        if (name == AuxOutputs::processCount.getName())
            return any(processCalls);
        // Names other than processCount yield an empty any.
        return any();
    }
    void onProcess(const Vector<float>& input, Vector<float>& output) override
    {
        ++processCalls;
        // process checks sizes before this hook, so output has as many values as input.
        for (int i = 0; i < input.size(); ++i)
            output[i] = input[i] * m_fGain;
    }

private:
    int m_iBlockSize = 0;
    float m_fGain = 0.f;
};

/// Owns two leaves (and optionally a third level below the second) and publishes everything.
class Parent : public Algorithm<Vector<float>, Vector<float> >
{
public:
    struct PrepareParameters
    {
        static const Parameter<bool> enabled;
    };

    Parent(const std::string& id, const std::string& firstId, const std::string& secondId,
           AlgorithmBase::PublishOptions options = AlgorithmBase::PublishOptions::all())
        : Algorithm("Parent", id), first(firstId), second(secondId)
    {
        registerSupportedPrepareParameter(PrepareParameters::enabled);
        // Both leaves get the same publish options, so the hidden variant exposes neither.
        registerChildAlgorithm(first, options, -1);
        registerChildAlgorithm(second, options, -1);
    }

    Leaf first;
    Leaf second;

protected:
    void onProcess(const Vector<float>&, Vector<float>&) override {}
};

/// A parent whose only child is a Parent: three levels.
class Root : public Algorithm<Vector<float>, Vector<float> >
{
public:
    // The ids r, p, a and b form the error prefix chain '[Root] r: [Parent] p: [Leaf] a:'.
    explicit Root(const std::string& id) : Algorithm("Root", id), middle("p", "a", "b")
    {
        registerChildAlgorithm(middle, AlgorithmBase::PublishOptions::all(), -1);
    }
    Parent middle;

protected:
    void onProcess(const Vector<float>&, Vector<float>&) override {}
};

/// The message of the CannotPrepare that prepare throws; empty when it succeeds.
inline std::string cannotPrepareText(AlgorithmBase& algorithm, const Parameters& parameters, bool resetAfterwards)
{
    try
    {
        // Only CannotPrepare is caught; other exceptions, such as the runtime_error from
        // throwInPrepare, pass through to the caller.
        algorithm.prepare(parameters, resetAfterwards);
    }
    catch (const AlgorithmExceptions::CannotPrepare& e)
    {
        return e.what();
    }
    return "";
}

} // namespace fake
