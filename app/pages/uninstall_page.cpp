#include "app/pages/uninstall_page.h"

#include "app/install/installation_run.h"
#include "app/program/messages.h"
#include "app/removal/removal_plan.h"

namespace UninstallPage {

namespace {
std::int32_t cut(std::int64_t v) {
  return static_cast<std::int32_t>(v);
}

constexpr std::int32_t margin = 4;
// The text rows between the top row (y 4) and the bottom row at y 112, as on the installer's
// pages.
constexpr std::int32_t textTop = 28;
constexpr std::int32_t textHeight = 80;
constexpr std::int32_t keptLabelHeight = 40;
constexpr std::int32_t keptBoxTop = margin + keptLabelHeight + margin;  // 48
constexpr std::int32_t bottomRowTop = 112;
constexpr std::int32_t bottomRowHeight = 32;
}  // namespace

ControlRect controlRect(int number, std::int32_t windowWidth, std::int32_t buttonWidth, bool kept) {
  const std::int64_t w = windowWidth;
  const std::int64_t b = buttonWidth;
  const std::int32_t fullWidth = cut(w - 2 * margin);
  switch (number) {
    case questionLabel:
      return kept ? ControlRect{margin, margin, fullWidth, keptLabelHeight}
                  : ControlRect{margin, textTop, fullWidth, textHeight};
    case keptBox: return {margin, keptBoxTop, fullWidth, cut(bottomRowTop - margin - keptBoxTop)};
    case finishButton:
    case cancelButton: return {cut(w - b - margin), bottomRowTop, buttonWidth, bottomRowHeight};
    case removeButton:
      return {cut(w - 2 * b - 2 * margin), bottomRowTop, buttonWidth, bottomRowHeight};
    default: return {};
  }
}

void questionText(Text& out, std::string_view lwFolder) {
  out.assign(msg::removeQuestion);
  out.append(' ');
  out.append(lwFolder);
  out.append('?');
}

void doneText(Text& out, std::string_view lwFolder, bool kept) {
  RemovalPlan::removalText(out, lwFolder, TextList());
  if (!kept) return;
  out.append('\n');
  out.append(msg::keptText);
}

void keptList(Text& out, const TextList& keptFiles) {
  out.clear();
  for (std::size_t i = 0; i < keptFiles.size(); ++i) {
    if (i) out.append("\r\n");
    out.append(keptFiles[i]);
  }
}

}  // namespace UninstallPage
