#pragma once
// AlgorithmBase: the life cycle every processing block of the framework shares. A block has a
// type and a unique id; it declares the prepare parameters, process parameters and aux outputs
// it supports; it registers its child blocks (members it owns), which form a tree. prepare
// checks first and prepares the children before the block itself; reset and releaseResources
// walk the tree; process parameters are offered down the tree; aux outputs are looked up by
// name and type through it. Derived classes customise the protected on... hooks.
// Not thread-safe: one caller drives one tree.

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "tervan/AlgorithmExceptions.h"
#include "tervan/Any.h"
#include "tervan/Parameter.h"
#include "tervan/ParameterInfo.h"
#include "tervan/Parameters.h"
#include "tervan/Result.h"
#include "tervan/TreeNode.h"

namespace tervan
{
class AlgorithmBase : public Tree::Node<AlgorithmBase>
{
public:
    /// Which of a child's supported lists its parent shows as its own.
    class PublishOptions
    {
    public:
        PublishOptions() : PublishOptions(false, false, false) {}
        static PublishOptions none() { return PublishOptions(); }
        static PublishOptions all() { return PublishOptions(true, true, true); }
        PublishOptions& publishSupportedPrepareParameters(bool publish)
        {
            m_bPrepareParameters = publish;
            return *this;
        }
        PublishOptions& publishSupportedProcessParameters(bool publish)
        {
            m_bProcessParameters = publish;
            return *this;
        }
        PublishOptions& publishSupportedAuxOutputs(bool publish)
        {
            m_bAuxOutputs = publish;
            return *this;
        }
        bool publishesSupportedPrepareParameters() const { return m_bPrepareParameters; }
        bool publishesSupportedProcessParameters() const { return m_bProcessParameters; }
        bool publishesSupportedAuxOutputs() const { return m_bAuxOutputs; }

    private:
        PublishOptions(bool prepare, bool process, bool aux)
            : m_bPrepareParameters(prepare), m_bProcessParameters(process), m_bAuxOutputs(aux)
        {
        }
        bool m_bPrepareParameters;
        bool m_bProcessParameters;
        bool m_bAuxOutputs;
    };

    /// The answer of onSetProcessParameter: success means the value was accepted; forward asks
    /// to offer the value to the children.
    class SetProcessParameterResult : public Result
    {
    public:
        SetProcessParameterResult(const Result& result, bool forward) : Result(result), m_bForward(forward) {}
        static SetProcessParameterResult wasConsumed(const Result& result, bool forward)
        {
            return SetProcessParameterResult(result, forward);
        }
        /// Not accepted, no texts.
        static SetProcessParameterResult wasNotConsumed(bool forward)
        {
            return SetProcessParameterResult(Result(false), forward);
        }
        bool shouldForward() const { return m_bForward; }

    private:
        bool m_bForward;
    };

    /// The answer of onCanComputeAuxOutput: whether the output exists here, and whether it can
    /// be computed now.
    class CanComputeAuxOutputResult : public Result
    {
    public:
        CanComputeAuxOutputResult(const Result& result, bool supported) : Result(result), m_bSupported(supported) {}
        static CanComputeAuxOutputResult supported(const Result& result) { return CanComputeAuxOutputResult(result, true); }
        /// Fails with "requested aux output is not supported".
        static CanComputeAuxOutputResult notSupported()
        {
            return CanComputeAuxOutputResult(Result(false, "requested aux output is not supported"), false);
        }
        bool isSupported() const { return m_bSupported; }

    private:
        bool m_bSupported;
    };

    ~AlgorithmBase() override;
    // Blocks are linked into trees by address.
    AlgorithmBase(const AlgorithmBase&) = delete;
    AlgorithmBase& operator=(const AlgorithmBase&) = delete;

    std::string getType() const { return m_type; }
    std::string getId() const { return m_id; }
    bool isPrepared() const { return m_bPrepared; }
    bool processWasCalledAtLeastOnce() const { return m_bProcessWasCalledAtLeastOnce; }
    /// Parents that drive a child themselves (or restore state) set and clear this flag.
    void setProcessWasCalledAtLeastOnce(bool wasCalled) { m_bProcessWasCalledAtLeastOnce = wasCalled; }
    /// A copy of the parameters of the last successful prepare.
    const Parameters& getCurrentPrepareParameters() const { return m_currentPrepareParameters; }
    /// The process parameter values accepted since the last release.
    const Parameters& getCurrentProcessParameters() const { return m_currentProcessParameters; }

    /// Own entries, then those of every child that publishes them (recursively), in child order.
    std::vector<ParameterInfo> getSupportedPrepareParameters() const;
    std::vector<ParameterInfo> getSupportedProcessParameters() const;
    std::vector<ParameterInfo> getSupportedAuxOutputs() const;

    /// "was already prepared" for a prepared block; otherwise the block's own check and its
    /// children's, each text prefixed with "[<type>] <id>". Never throws.
    Result canPrepare(const Parameters& parameters) const;
    /// Checks (throwing AlgorithmExceptions::CannotPrepare with the texts), prepares the
    /// children, then the block; with resetAfterwards, reset() follows. Preparing again needs
    /// releaseResources() first. When preparation throws, the block stays unprepared and the
    /// children this call prepared are released again.
    virtual void prepare(const Parameters& parameters, bool resetAfterwards = true);
    /// Children first, then the block's own onReset; nothing when not prepared.
    void reset();
    /// Back to the constructed state, children included; nothing when not prepared.
    void releaseResources();

    /// Offers every entry (key as it stands) to the tree; fails when any is not accepted.
    /// Reports through the result only.
    Result setProcessParameters(const Parameters& parameters);
    /// Offers one value to this block and, when it asks to forward and has not accepted it, to
    /// the children that publish process parameters until one accepts. Parents call this on
    /// their children directly. Fails with "is not prepared" before prepare.
    Result setProcessParameterInternal(const std::string& key, const any& value);

    /// The value of a declared aux output of this block or a publishing child. Throws
    /// AlgorithmExceptions::CannotComputeAuxOutput when it is not supported or cannot be
    /// computed yet, bad_any_cast when the computed value is empty or of another type.
    template <typename T>
    T computeAuxOutput(const TypedParameterBase<T>& auxOutput)
    {
        const CanComputeAuxOutputResult can = canComputeAuxOutputInternal(auxOutput.getName(), &typeid(T));
        if (!can)
            throw AlgorithmExceptions::CannotComputeAuxOutput(this, can.getAggregatedErrors());
        return any_cast<T>(computeAuxOutputInternal(auxOutput.getName()));
    }

protected:
    /// An empty id is replaced by the object's address.
    AlgorithmBase(const std::string& type, const std::string& id);

    void registerSupportedPrepareParameter(const ParameterBase& parameter);
    void registerSupportedProcessParameter(const ParameterBase& parameter);
    void registerSupportedAuxOutput(const ParameterBase& parameter);
    /// Links a child (not owned; it must outlive its registration) at index, or at the end for
    /// -1 or an index past the end.
    void registerChildAlgorithm(AlgorithmBase& child, PublishOptions options = PublishOptions(), int index = -1);
    void deregisterChildAlgorithm(AlgorithmBase& child);

    /// Checks this block's own supported prepare parameters (presence, type, constraint).
    virtual Result onCanPrepare(const Parameters& parameters) const;
    /// child's canPrepare with getChildAlgorithmParameters for it.
    virtual Result canPrepareChildAlgorithm(const Parameters& parameters, const AlgorithmBase* child) const;
    /// child's prepare with getChildAlgorithmParameters for it, without reset.
    virtual void prepareChildAlgorithm(const Parameters& parameters, AlgorithmBase* child);
    /// A copy of parameters.
    virtual Parameters getChildAlgorithmParameters(const Parameters& parameters, const AlgorithmBase* child) const;
    virtual void onPrepare(const Parameters& parameters);
    /// Not accepted, forward to the children.
    virtual SetProcessParameterResult onSetProcessParameter(const std::string& key, const any& value);
    /// Looks the name and exact type up in getSupportedAuxOutputs(); computable once prepared
    /// and processed.
    virtual CanComputeAuxOutputResult onCanComputeAuxOutput(const std::string& name, const std::type_info* type) const;
    /// Empty.
    virtual any onComputeAuxOutput(const std::string& name);
    /// Rebuilds the block from its remembered parameters: onReleaseResources, then onPrepare.
    /// When that fails the block is released (unprepared) and the exception passes on.
    virtual void onReset();
    virtual void onReleaseResources();

    /// This block, then its aux-publishing children: the first answer that is supported.
    CanComputeAuxOutputResult canComputeAuxOutputInternal(const std::string& name, const std::type_info* type) const;
    /// This block, then its aux-publishing children: the first non-empty value.
    any computeAuxOutputInternal(const std::string& name);

private:
    enum class ListKind
    {
        kPrepare,
        kProcess,
        kAux
    };
    void collectSupported(ListKind kind, std::vector<ParameterInfo>& out) const;
    bool publishes(const AlgorithmBase* child, ListKind kind) const;

    std::string m_type;
    std::string m_id;
    std::map<const AlgorithmBase*, PublishOptions> m_childPublishOptions;
    bool m_bPrepared = false;
    bool m_bProcessWasCalledAtLeastOnce = false;
    std::vector<ParameterInfo> m_supportedPrepareParameters;
    Parameters m_currentPrepareParameters;
    std::vector<ParameterInfo> m_supportedProcessParameters;
    Parameters m_currentProcessParameters;
    std::vector<ParameterInfo> m_supportedAuxOutputs;
};

/// prefix, separator (only after a non-empty prefix), then the object's address as a stream
/// writes a pointer.
std::string makeUniqueId(const void* object, const std::string& prefix, const std::string& separator);

} // namespace tervan
