#pragma once

#include "media/AudioDecompressor.h"
#include "media/RiffFile.h"
#include "plugin/DecodedAudioCursor.h"
#include "plugin/InputFile.h"
#include "plugin/InputPlugin.h"
#include "system/File.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

// The built-in reader of RIFF WAVE files: PCM and float samples read
// straight into one-second blocks, other formats through the audio
// decompressor.
class WaveFileReader : public InputPlugin {
public:
    class WavFileInput : public InputFile {
    public:
        // The walk of the chunks; exists only while a file opens.
        class FileParse {
        public:
            explicit FileParse(WavFileInput& input);
            // Throws "invalid RIFF file.", "WAVE chunk not found.", "fmt
            // chunk not found.", "data chunk not found." and file errors.
            void open(const std::wstring& path);

        private:
            WavFileInput& input_;
            System::File file_;
        };

        WavFileInput() = default;
        ~WavFileInput() override;

        // Parses the file and sets up the decoder; false without usable
        // sound. Throws what the parse throws.
        bool openFile(const std::wstring& path);

        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;

    private:
        void fillDecoded(uint8_t* out, uint64_t need, int32_t block);

        System::File audioFile_;
        Media::AudioDecompressor decompressor_;
        bool decompressorOpen_ = false;
        Media::WaveFormatEx format_{};
        int64_t dataOffset_ = 0;
        int64_t dataSize_ = 0;
        uint32_t blockAlign_ = 0;
        uint32_t bytesPerSecond_ = 0;
        int64_t sourcePosition_ = 0;
        int64_t resumePosition_ = 0;
        DecodedAudioCursor decoded_;
        int64_t lastBlock_ = -256;
    };

    WaveFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t track) override;
};

} // namespace Plugin
