#pragma once

#include "media/ModelBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Media {

// The reader of Wavefront OBJ models with their MTL material libraries.
// Model files come from anywhere, so every count and index is checked: a
// damaged file fails the load with an error, it never reads out of bounds.
class ModelLoaderObj {
public:
    // The most face corners (three per triangle) one model may hold.
    static constexpr size_t MaxCorners = size_t(1) << 26;

    static bool isObjFile(const std::wstring& path);
    // Whether a texture file can be drawn: it exists and its extension is
    // one the built-in video readers take (bmp, tga, png, jpg, gif, avi).
    static bool isVideoFile(const std::wstring& path);

    // Reads the model; throws on failure.
    std::shared_ptr<ModelBuffer> loadFromFile(const std::wstring& path, bool mirror);

    // The test a material's texture file must pass; isVideoFile unless set.
    std::function<bool(const std::wstring& path)> textureFileTest = &ModelLoaderObj::isVideoFile;

private:
    struct Corner {
        int32_t position;
        int32_t texture;
        int32_t normal;
    };
    struct Group {
        std::string material;
        std::vector<Corner> corners;
    };
    struct Material {
        std::string texture;
        float red = 0.5f, green = 0.5f, blue = 0.5f;
        float alpha = 1.0f;
    };
    struct Position {
        float x, y, z;
    };
    struct TexCoord {
        float u, v;
    };

    void clear();
    void parseLine(std::string_view line);
    void parseFace(const std::vector<std::string_view>& tokens);
    Group& startGroup();
    void parseMaterial(std::string_view arguments);
    void parseMaterialLine(std::string_view line);
    void parseMaterialK(const std::vector<std::string_view>& tokens);
    void parseMaterialNew(const std::vector<std::string_view>& tokens);
    Material& getCurrentMaterial();
    std::string_view parseMaterialMapOption(std::string_view arguments);
    std::shared_ptr<ModelBuffer> build();

    std::wstring folder_; // ends with "/" (empty for a bare file name)
    std::vector<Position> positions_;
    std::vector<TexCoord> texCoords_;
    std::vector<Position> normals_;
    std::vector<Group> groups_;
    std::unordered_map<std::string, Material> materials_;
    size_t currentGroup_ = NoGroup;    // index into groups_
    std::string usedMaterial_;         // the last "usemtl" name
    Material* currentMaterial_ = nullptr; // of the library being read
    static constexpr size_t NoGroup = size_t(-1);
    bool mirror_ = false;
    size_t cornerCount_ = 0;
};

} // namespace Media
