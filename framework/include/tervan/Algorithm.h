#pragma once
// Algorithm<In, Out>: a block of the framework that turns one input buffer into one output
// buffer per process call. process checks both against the current requirements first.
// In and Out: Vector<float>, ComplexVector, MultiChannel<Vector<float> > or NoInputOrOutput_t.

#include <exception>
#include <string>

#include "tervan/AlgorithmBase.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/MultiChannel.h"
#include "tervan/NoInputOrOutput.h"
#include "tervan/Result.h"
#include "tervan/Specification.h"

namespace tervan
{
template <typename In, typename Out>
class Algorithm : public AlgorithmBase
{
public:
    typedef In InputType;
    typedef Out OutputType;

    /// The largest input the block will ever demand (for sizing buffers); getInputRequirements()
    /// unless overridden.
    virtual Specification<In> getMaxInputRequirements() const { return getInputRequirements(); }
    /// What the next process call accepts as input; unbounded unless overridden.
    virtual Specification<In> getInputRequirements() const { return Specification<In>(); }
    virtual Specification<Out> getMaxOutputRequirements() const { return getOutputRequirements(); }
    virtual Specification<Out> getOutputRequirements() const { return Specification<Out>(); }

    /// "was not prepared" before prepare; otherwise the input and output against the current
    /// requirements, under "invalid input" and "invalid output". Never throws.
    virtual Result canProcess(const In& input, const Out& output) const
    {
        if (!isPrepared())
            return Result(false, "was not prepared");
        try
        {
            Result result(true);
            result.merge("invalid input", getInputRequirements().isInstanceCompatible(input));
            result.merge("invalid output", getOutputRequirements().isInstanceCompatible(output));
            return result;
        }
        catch (const std::exception& e)
        {
            return Result(false, e.what());
        }
        catch (...)
        {
            return Result(false, "unknown exception");
        }
    }

    /// Throws AlgorithmExceptions::CannotProcess with canProcess's texts when it fails.
    void process(const In& input, Out& output)
    {
        const Result check = canProcess(input, output);
        if (!check)
            throw AlgorithmExceptions::CannotProcess(this, check.getAggregatedErrors());
        onProcess(input, output);
        setProcessWasCalledAtLeastOnce(true);
    }

protected:
    Algorithm(const std::string& type, const std::string& id) : AlgorithmBase(type, id) {}

    /// Called with buffers that meet the current requirements.
    virtual void onProcess(const In& input, Out& output) = 0;
};

} // namespace tervan
