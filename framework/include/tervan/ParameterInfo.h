#pragma once
// ParameterInfo: a declared parameter together with the algorithm that supports it. The
// algorithm base lists its supported parameters and aux outputs as these. Neither pointer is
// owned; both objects must outlive the info.

#include "tervan/Parameter.h"

namespace tervan
{
class AlgorithmBase;

class ParameterInfo : public ParameterBase
{
public:
    ParameterInfo(const ParameterBase& parameter, const AlgorithmBase* algorithm)
        : ParameterBase(parameter.getName(), parameter.getType()), m_pAlgorithm(algorithm), m_pParameter(&parameter)
    {
    }
    ParameterInfo(const ParameterInfo&) = default;
    ParameterInfo& operator=(const ParameterInfo&) = default;

    bool isRequired() const override { return m_pParameter->isRequired(); }
    std::string getConstraints() const override { return m_pParameter->getConstraints(); }
    Result validate(const any& value) const override { return m_pParameter->validate(value); }

    /// The algorithm that declared the parameter.
    const AlgorithmBase* getAlgorithm() const { return m_pAlgorithm; }
    const ParameterBase* getParameter() const { return m_pParameter; }

private:
    const AlgorithmBase* m_pAlgorithm;
    const ParameterBase* m_pParameter;
};

} // namespace tervan
