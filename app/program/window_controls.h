// The folder page's control numbers and the run's status text, in one place like a resource
// header: the folder page creates the controls, and the installation run, which shows its status in
// that window, changes them. The numbers are also the keyboard order, the labels taking no focus.
// The pages that follow, once these controls are gone, number their own (app/pages/).
#pragma once

namespace WindowControls {

inline constexpr int pbLabel = 0;
inline constexpr int pbField = 1;
inline constexpr int pbBrowse = 2;
inline constexpr int lwLabel = 3;
inline constexpr int lwField = 4;
inline constexpr int lwBrowse = 5;
inline constexpr int installButton = 6;
inline constexpr int cancelButton = 7;
// The status text of a run, which takes the Install button's number once that is gone.
inline constexpr int statusLabel = installButton;
inline constexpr int statusX = 4, statusY = 114, statusWidth = 388, statusHeight = 32;

}  // namespace WindowControls
