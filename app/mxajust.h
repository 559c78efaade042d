// The control menu of the chosen line, and reading, editing and writing a control's values.
#pragma once
#include <string>

namespace falare {

void ChooseAndAdjustControls();
// "Tipo: " + class + units + range of the control at ControlIndex.
std::string DescribeControlType();
void AdjustValueControl();
void EditListControl();

}  // namespace falare
