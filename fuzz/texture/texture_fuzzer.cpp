// Feeds arbitrary bytes to the image decoders: nothing may crash, read out of bounds or
// allocate more than the file can hold, and a decoded image must be complete.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "d3dx9_texture.h"
#include "texture/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Image image;
    if (SUCCEEDED(platform::decodeImage(data, size, &image))) {
        if (image.width == 0 || image.height == 0 || image.width > platform::kMaxImageDimension ||
            image.height > platform::kMaxImageDimension ||
            image.texels.size() != size_t(image.width) * image.height * 4) {
            std::abort();
        }
        // the mip chain of what was decoded
        while (image.width > 1 || image.height > 1) image = platform::halveImage(image);
    }
    return 0;
}
