#pragma once

#include "zet/text/String.h"

namespace zet
{

/** The longest name and path that the file system of a folder takes, as pathconf tells.
    Asked before anything is moved or created, so that a name that cannot be made fails
    while every file is still where it was. */
namespace PathLimits
{
/** Why no file can be made at the absolute path: its name, or the whole path, is longer
    than the folder that would hold it (or the nearest folder of it that exists) takes.
    Empty when both fit. */
String WhyTooLong(String const& path);
} // namespace PathLimits

} // namespace zet
