#pragma once
// Result codes of the C-style entry points of the vector and sample-rate conversion libraries.

enum trvErrorCode
{
    kTrvNoError = 0,
    kTrvErrOutOfMemory = 1000001,      // failed initialisation
    kTrvErrInvalidArgument = 5000003   // invalid argument or unsupported sample type
};
