// Revision keywords in the form that revision-control systems expand
// ("$Revision: R $($Date: D $)"), cut down to their bare values ("R (D)").
// The version text and the TIFF writer's software text are both made so.
#ifndef TESK_KEYWORDTEXT_H
#define TESK_KEYWORDTEXT_H

#include <string>

// Every "$" goes, then the first "Revision: " and "Date: " (keyword, colon,
// blank), then the blank of the first " )".
inline std::string reduceKeywordText(std::string text) {
    auto eraseFirst = [&text](const char* what, size_t count) {
        const size_t at = text.find(what);
        if (at != std::string::npos) text.erase(at, count);
    };
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$')) text.erase(at, 1);
    eraseFirst("Revision", 10);
    eraseFirst("Date", 6);
    eraseFirst(" )", 1);
    return text;
}

#endif
