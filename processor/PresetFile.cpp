#include "PresetFile.h"

#include "StateText.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_WINDOWS
    // Pipes live in a namespace of their own on Windows, out of reach of a preset folder.
    bool readRegularFile (const juce::File& file, juce::MemoryBlock& data)
    {
        if (! file.existsAsFile() || file.getSize() > (juce::int64) StateText::maxTextBytes)
            return false;

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return false;

        in.readIntoMemoryBlock (data, (ssize_t) StateText::maxTextBytes + 1);
        return data.getSize() <= StateText::maxTextBytes;
    }
#else
    // Opening a named pipe for reading waits for a writer, and reading a device may wait as well:
    // only a regular file within the size limit is read. The file is opened without blocking and
    // checked through its descriptor, so nothing can be swapped in between the check and the read.
    bool readRegularFile (const juce::File& file, juce::MemoryBlock& data)
    {
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (descriptor < 0)
            return false;

        struct stat status {};
        auto ok = ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode)
               && status.st_size <= (off_t) StateText::maxTextBytes;

        if (ok)
        {
            // One byte more than the limit, in case the file grew since fstat.
            data.setSize (StateText::maxTextBytes + 1);
            size_t total = 0;

            while (total < data.getSize())
            {
                const auto count = ::read (descriptor, static_cast<char*> (data.getData()) + total, data.getSize() - total);

                if (count < 0 && errno == EINTR)
                    continue;

                if (count <= 0)
                {
                    ok = count == 0;
                    break;
                }

                total += (size_t) count;
            }

            data.setSize (total);
            ok = ok && total <= StateText::maxTextBytes;
        }

        ::close (descriptor);
        return ok;
    }
#endif
}

namespace PresetFile
{
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! readRegularFile (file, data))
            return {};

        const auto* bytes = static_cast<const char*> (data.getData());

        // A UTF-16 file is read as JUCE reads one, then checked like any other text.
        if (data.getSize() >= 2
            && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        {
            const auto text = juce::String::createStringFromData (bytes, (int) data.getSize());
            return StateText::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        return StateText::parse (bytes, data.getSize());
    }
}
