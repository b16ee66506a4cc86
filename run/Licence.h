#pragma once

// The terms the program is distributed under, as the runner's --version and the window's About box
// state them.
inline constexpr char LicenceNotice[] =
    "License GPL-3.0-or-later: GNU GPL version 3 or later "
    "<https://www.gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
