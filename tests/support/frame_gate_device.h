// A graphics device that passes every call on to the device it wraps
// (which it owns), except, while the gate is shut, the drawing into the
// back buffer and into the one render target the owner names (the
// application surface): those clears, draws and copies are left out, and
// so is the present. Everything else runs as it would: every state, upload,
// read-back and the drawing into every other render target, so that the
// surfaces a game draws once and keeps, and the pixels its own code reads,
// are what they would be.
//
// A long run whose test looks only at a few frames opens the gate for the
// frames before each picture and shuts it for the rest, which spares the
// driver the rasterising of every other frame. What a shut gate left out is
// tracked: a gated target is stale from a skipped drawing into it until a
// clear of its whole area while the gate is open. A draw or copy from a
// stale target, or into one (which stays stale whatever is drawn into it),
// is left out too and leaves its target stale, and a stale target that is
// read back fails the running test (the gate was shut in a frame whose
// pixels were used).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "support/forwarding_device.h"

namespace test_support {

class FrameGateDevice final : public ForwardingDevice {
 public:
  // `gated` answers the render target that is gated besides the back buffer
  // (or null), asked whenever drawing changes target.
  FrameGateDevice(gfx::Device* inner, std::function<gfx::Texture*()> gated)
      : ForwardingDevice(inner), m_gated(std::move(gated)) {}

  // Open: everything is drawn. Shut: the gated targets are not.
  void SetOpen(bool open) { m_open = open; }
  // Whether a draw into the current target would be left out now, for a
  // caller that spares the work that only feeds such a draw (the target is
  // then stale, as after a draw left out).
  bool LeavesOut() { return Skipped(); }

  bool Reset(const gfx::PresentParameters& params) override {
    const bool done = Inner().Reset(params);
    if (done) SetTarget(nullptr);
    return done;
  }
  bool Present() override { return m_open ? Inner().Present() : true; }
  void SetTexture(int32_t stage, gfx::Texture* texture) override {
    if (stage >= 0 && stage < static_cast<int32_t>(m_stages.size())) m_stages[stage] = texture;
    Inner().SetTexture(stage, texture);
  }
  void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    if (Skipped()) return;
    Inner().Clear(flags, colour, z, stencil);
    if ((flags & gfx::CLEAR_TARGET) != 0 && CoversTarget(Inner().GetViewport())) m_stale.erase(m_target);
  }
  void DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) override {
    if (Skipped() || StaleDraw()) return;
    Inner().DrawPrimitive(type, startVertex, primitives);
  }
  void DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override {
    if (Skipped() || StaleDraw()) {
      Inner().SetStreamSource(nullptr, 0, 0);  // as the draw leaves it
      return;
    }
    Inner().DrawPrimitiveUP(type, primitives, vertices, stride);
  }
  void ReleaseTexture(gfx::Texture* texture) override {
    Inner().ReleaseTexture(texture);
    m_stale.erase(texture);
    m_sizes.erase(texture);
    for (gfx::Texture*& shown : m_stages)
      if (shown == texture) shown = nullptr;
    for (gfx::Texture*& further : m_further)
      if (further == texture) further = nullptr;
    if (m_target == texture) SetTarget(nullptr);
  }
  gfx::Texture* CreateRenderTarget(int32_t width, int32_t height) override {
    gfx::Texture* made = Inner().CreateRenderTarget(width, height);
    if (made != nullptr) m_sizes[made] = {width, height};
    return made;
  }
  bool SetRenderTarget(int32_t slot, gfx::Texture* target) override {
    const bool done = Inner().SetRenderTarget(slot, target);
    if (done && slot == 0) SetTarget(target);
    if (done && slot > 0 && slot <= static_cast<int32_t>(m_further.size())) m_further[slot - 1] = target;
    return done;
  }
  bool StretchRect(gfx::Texture* source, const gfx::Rect& from, gfx::Texture* destination, const gfx::Rect& to,
                   bool linear) override {
    if ((!m_open && IsGated(destination)) || m_stale.count(source) != 0 || m_stale.count(destination) != 0) {
      m_stale.insert(destination);
      return true;
    }
    return Inner().StretchRect(source, from, destination, to, linear);
  }
  bool ReadTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint32_t* out) override {
    CheckRead(texture);
    return Inner().ReadTexture(texture, x, y, width, height, out);
  }
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override {
    CheckRead(nullptr);
    return Inner().ReadBackBuffer(x, y, width, height, out);
  }

 private:
  // The back buffer (null) and the named target are gated.
  bool IsGated(gfx::Texture* target) const { return target == nullptr || target == m_gated(); }

  void SetTarget(gfx::Texture* target) {
    m_target = target;
    m_targetGated = IsGated(target);
    if (target == nullptr) m_further.fill(nullptr);
  }

  // Whether a clear or draw into the current target is left out (never
  // while further targets are drawn at once): the target is then stale.
  bool Skipped() {
    if (m_open || !m_targetGated) return false;
    for (gfx::Texture* further : m_further)
      if (further != nullptr) return false;
    m_stale.insert(m_target);
    return true;
  }

  bool CoversTarget(const gfx::Viewport& v) const {
    int32_t w = 0, h = 0;
    if (m_target == nullptr) {
      Inner().GetBackBufferSize(&w, &h);
    } else {
      const auto size = m_sizes.find(m_target);
      if (size == m_sizes.end()) return false;
      w = size->second.first;
      h = size->second.second;
    }
    return v.x <= 0 && v.y <= 0 && v.x + v.width >= w && v.y + v.height >= h;
  }

  void CheckRead(gfx::Texture* texture) {
    if (m_stale.count(texture) == 0 || m_failed) return;
    m_failed = true;
    ADD_FAILURE() << "pixels of a target were used whose drawing the shut gate had left out since its last "
                     "clear: the gate must be open in the frames before";
  }

  // Whether a draw is left out for a stale texture it shows or a stale
  // target it draws into: its targets are then stale.
  bool StaleDraw() {
    bool stale = m_stale.count(m_target) != 0;
    for (gfx::Texture* further : m_further) stale = stale || (further != nullptr && m_stale.count(further) != 0);
    for (gfx::Texture* shown : m_stages) stale = stale || (shown != nullptr && m_stale.count(shown) != 0);
    if (!stale) return false;
    m_stale.insert(m_target);
    for (gfx::Texture* further : m_further)
      if (further != nullptr) m_stale.insert(further);
    return true;
  }

  std::function<gfx::Texture*()> m_gated;
  bool m_open = true;
  bool m_failed = false;
  gfx::Texture* m_target = nullptr;  // slot 0's target, null: the back buffer
  bool m_targetGated = true;
  std::array<gfx::Texture*, 3> m_further{};  // slots 1 to 3
  std::array<gfx::Texture*, 8> m_stages{};
  std::set<gfx::Texture*> m_stale;  // null: the back buffer
  std::map<gfx::Texture*, std::pair<int32_t, int32_t>> m_sizes;
};

}  // namespace test_support
