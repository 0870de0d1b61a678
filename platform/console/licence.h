// What every command of the suite says after the first line of --version,
// as GNU programs do: the copyright and the licence of this implementation.
#pragma once

namespace platform {

inline constexpr char LicenceNotice[] =
    "Copyright (C) 2026 The Qarvel 3 utilities developers\n"
    "License MIT: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace platform
