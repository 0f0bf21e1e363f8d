// The pieces every snippet shares: the install banner at its top, the one-line comment before
// each part, and the hidden-script wrapper around a script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Snippets.h"

namespace snippets {

// Instruction lines of the install banner, one per part of a snippet.
inline constexpr std::string_view kInstallHead =
    "Copy the coding into the HEAD of your HTML document";
inline constexpr std::string_view kInstallBody =
    "Put the last coding into the BODY of your HTML document";
// "Add the onLoad event handler into the BODY tag" for eventAttribute "onLoad".
std::string InstallBodyTag(std::string_view eventAttribute);

// Where-phrases of the step comments.
inline constexpr std::string_view kStepHead = "Paste this code into the HEAD of your HTML document";
inline constexpr std::string_view kStepBody = "Copy this code into the BODY of your HTML document";
// "Add this onLoad event handler into the BODY tag" for eventAttribute "onLoad".
std::string StepBodyTag(std::string_view eventAttribute);

// "ONE", "TWO", "THREE", ...; the number itself past the words known.
std::string CountWord(int n);

// The banner comment: "<!-- TWO STEPS TO INSTALL <title>:", an empty line, the instructions
// numbered "1.  ", "2.  " ... and indented, the last one closing the comment with "  -->",
// then an empty line.
void AppendBanner(Lines& lines, std::string_view title,
                  const std::vector<std::string>& instructions);

// "<!-- STEP ONE: <where>  -->".
std::string StepComment(int step, std::string_view where);

// A script block of the classic hidden kind: startTag, "<!-- Begin", the body lines,
// endComment, endTag.
inline constexpr std::string_view kScriptTag = "<SCRIPT LANGUAGE=\"JavaScript\">";
inline constexpr std::string_view kEndComment = "//  End -->";
void AppendScript(Lines& lines, std::string_view startTag, const Lines& body,
                  std::string_view endComment = kEndComment, std::string_view endTag = "</script>");

// A whole number of seconds as milliseconds, the way the snippets write them: the number
// followed by "000".
std::string Milliseconds(int seconds);

}  // namespace snippets
