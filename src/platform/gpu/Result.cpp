/*
 * Translates a result code into a fixed English text for error messages, with the layer's own
 * codes and the driver's VkResult values handled in one switch because both share one signed
 * 32-bit number space.
 */
#include "platform/gpu/Result.h"

#include <vulkan/vulkan.h>

namespace Platform::Gpu {

const char* resultText(Result result)
{
    // Two labels of equal value would not compile: OutOfMemory is -2, the same number as
    // VK_ERROR_OUT_OF_DEVICE_MEMORY, so it gets its text from that label.
    switch (result) {
    case Ok: return "VK_SUCCESS (success)";
    case InvalidArgument: return "invalid argument";
    case UnsupportedFormat: return "format not supported by the device";
    case InvalidShader: return "invalid shader bytecode";
    case NoDevice: return "no suitable Vulkan 1.3 device";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY (host memory exhausted)";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY (device memory exhausted)";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER (no Vulkan driver)";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_UNKNOWN: return "VK_ERROR_UNKNOWN";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
    // Positive VkResult values such as VK_NOT_READY (1) land here as well, although failed() does
    // not count them as failures.
    default: return "unknown error";
    }
}

} // namespace Platform::Gpu
