// orvelund-artwork: draws the demo payload's pictures and the program icon's images.
//
//   orvelund-artwork <assets-folder> <icon-folder>
//
// Writes launcher_hero_bg.png (780 x 446), launcher_icon.png (256 x 256) and two
// patch_banner_*.png into the assets folder, and icon_<size>.png for the seven icon sizes
// into the icon folder. Everything is computed from shapes: the output is the same on
// every run.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

constexpr Rgb base_dark{0.035f, 0.045f, 0.075f};
constexpr Rgb base_blue{0.07f, 0.10f, 0.17f};
constexpr Rgb gold{0.83f, 0.66f, 0.29f};
constexpr Rgb gold_light{0.98f, 0.84f, 0.36f};
constexpr Rgb teal{0.18f, 0.83f, 0.75f};

Rgb mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage of a shape edge at signed distance d (pixels), one pixel wide.
float cover(float d) {
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

class Image {
  public:
    Image(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 0) {}
    int width() const { return w_; }
    int height() const { return h_; }
    void set(int x, int y, Rgb c, float a = 1.0f) {
        uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
        p[0] = to_byte(c.r);
        p[1] = to_byte(c.g);
        p[2] = to_byte(c.b);
        p[3] = to_byte(a);
    }
    bool save(const std::string& path) const {
        return stbi_write_png(path.c_str(), w_, h_, 4, px_.data(), w_ * 4) != 0;
    }

  private:
    static uint8_t to_byte(float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    int w_, h_;
    std::vector<uint8_t> px_;
};

// The product emblem, centred at (cx, cy) with radius r: a gold ring around a
// four-pointed star. Returns the emblem colour's coverage and its colour at (x, y).
float emblem(float x, float y, float cx, float cy, float r, Rgb& colour) {
    const float dx = x - cx, dy = y - cy;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float ring = cover(std::fabs(dist - r * 0.82f) - r * 0.09f);
    // Star: |dx|^k + |dy|^k style diamond with pinched sides.
    const float ax = std::fabs(dx) / r, ay = std::fabs(dy) / r;
    const float star_d = (std::sqrt(ax) + std::sqrt(ay) - std::sqrt(0.62f)) * r * 0.9f;
    const float star = cover(star_d);
    const float shade = std::clamp(0.5f - dy / (2.0f * r), 0.0f, 1.0f);
    colour = mix(gold, gold_light, shade);
    return std::max(ring, star);
}

Image draw_hero() {
    Image img(780, 446);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const float fy = static_cast<float>(y) / img.height();
            Rgb c = mix(base_blue, base_dark, fy);
            // Warm glow behind the emblem.
            const float gx = (x - 590.0f) / 260.0f, gy = (y - 170.0f) / 200.0f;
            c = mix(c, {0.30f, 0.22f, 0.10f}, 0.55f * std::exp(-(gx * gx + gy * gy) * 2.2f));
            // Three mountain ridges, nearer ones darker.
            for (int layer = 0; layer < 3; ++layer) {
                const float fx = static_cast<float>(x);
                const float ridge =
                    300.0f + 45.0f * layer +
                    28.0f * std::sin(fx * (0.011f + 0.004f * layer) + layer * 1.7f) +
                    14.0f * std::sin(fx * (0.031f + 0.006f * layer) + layer * 0.6f);
                const float t = cover(ridge - y);
                c = mix(c, mix(base_blue, base_dark, 0.35f + 0.3f * layer), t);
            }
            Rgb e;
            const float a =
                emblem(static_cast<float>(x), static_cast<float>(y), 590.0f, 170.0f, 90.0f, e);
            c = mix(c, e, a * 0.85f);
            img.set(x, y, c);
        }
    }
    return img;
}

// The icon at any size: a dark rounded square with the gold emblem and a teal rim.
Image draw_icon(int size) {
    Image img(size, size);
    const float s = static_cast<float>(size);
    const float half = s / 2.0f, corner = s * 0.2f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float qx = std::max(std::fabs(px - half) - (half - corner), 0.0f);
            const float qy = std::max(std::fabs(py - half) - (half - corner), 0.0f);
            const float box_d = std::sqrt(qx * qx + qy * qy) - corner;
            const float inside = cover(box_d);
            Rgb c = mix(base_blue, base_dark, py / s);
            const float rim = cover(std::fabs(box_d + s * 0.03f) - std::max(s * 0.012f, 0.5f));
            c = mix(c, teal, rim * 0.6f);
            Rgb e;
            const float a = emblem(px, py, half, half, s * 0.36f, e);
            c = mix(c, e, a);
            img.set(x, y, c, inside);
        }
    }
    return img;
}

Image draw_banner(int w, int h, Rgb accent) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / w;
            Rgb c = mix(base_dark, base_blue, fx);
            const float stripe =
                cover(std::fabs(y - h * 0.5f - (x - w * 0.5f) * 0.25f) - h * 0.08f);
            c = mix(c, accent, stripe * 0.5f);
            Rgb e;
            const float a = emblem(x + 0.5f, y + 0.5f, h * 0.6f, h * 0.5f, h * 0.35f, e);
            c = mix(c, e, a);
            img.set(x, y, c);
        }
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvelund-artwork <assets-folder> <icon-folder>\n");
        return 2;
    }
    const std::string assets = argv[1], icons = argv[2];
    bool ok = draw_hero().save(assets + "/launcher_hero_bg.png");
    ok = draw_icon(256).save(assets + "/launcher_icon.png") && ok;
    ok = draw_banner(640, 200, gold).save(assets + "/patch_banner_ashes.png") && ok;
    ok = draw_banner(640, 200, teal).save(assets + "/patch_banner_tides.png") && ok;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        ok = draw_icon(size).save(icons + "/icon_" + std::to_string(size) + ".png") && ok;
    if (!ok) {
        std::fprintf(stderr, "orvelund-artwork: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
