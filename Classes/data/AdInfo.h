#pragma once

#include <string>

/// One advertisement from the link list.
struct AdInfo {
    std::string name; ///< "fld_name": the title of its page
    std::string url;  ///< "fld_url": the page to open
    int index = 0;    ///< 1 for the reply's first advertisement, 2 for the second...
};
