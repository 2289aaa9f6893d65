#pragma once
// The survey as the operator reads it: a table, or JSON for other programs.
#include <string>

#include "station_survey.h"

namespace vk::app {

std::string SurveyTable(const Survey& survey);
std::string SurveyJson(const Survey& survey, const std::string& scenarioName);

}  // namespace vk::app
