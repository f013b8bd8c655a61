#pragma once

// The library's public interface: text, files and byte streams, audio buffers, the audio
// file readers and writers with their manager, and exceptions. These are the headers that
// "cmake --install" puts under include/zet.

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/AudioFilesMetadata.h"
#include "zet/audiofiles/metadata/CarriedChunks.h"
#include "zet/audiofiles/SampleEncoding.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/AudioBufferBase.h"
#include "zet/containers/AudioBufferReference.h"
#include "zet/containers/HeapBlock.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/files/File.h"
#include "zet/files/FileArray.h"
#include "zet/files/FileDescriptor.h"
#include "zet/files/FileReader.h"
#include "zet/files/FileWriter.h"
#include "zet/files/InputStream.h"
#include "zet/math/Vector.h"
#include "zet/text/String.h"
#include "zet/text/StringArray.h"
#include "zet/text/StringPairArray.h"
#include "zet/utils/Allocation.h"
#include "zet/utils/Backtrace.h"
#include "zet/utils/ConsoleLog.h"
#include "zet/utils/Exception.h"
