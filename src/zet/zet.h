#pragma once

// The library's public interface: text, files and byte streams, audio buffers, the audio
// file readers and writers with their manager, and exceptions. These are the headers that
// "cmake --install" puts under include/zet.

#include "audiofiles/AudioFileFormats.h"
#include "audiofiles/AudioFileReader.h"
#include "audiofiles/AudioFileWriter.h"
#include "audiofiles/AudioFilesManager.h"
#include "audiofiles/AudioFilesMetadata.h"
#include "audiofiles/CarriedChunks.h"
#include "audiofiles/SampleEncoding.h"
#include "containers/AudioBuffer.h"
#include "containers/AudioBufferBase.h"
#include "containers/AudioBufferReference.h"
#include "containers/HeapBlock.h"
#include "containers/MemoryBlock.h"
#include "files/File.h"
#include "files/FileArray.h"
#include "files/FileDescriptor.h"
#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "files/InputStream.h"
#include "math/Vector.h"
#include "text/String.h"
#include "text/StringArray.h"
#include "text/StringPairArray.h"
#include "utils/Allocation.h"
#include "utils/Backtrace.h"
#include "utils/ConsoleLog.h"
#include "utils/Exception.h"
