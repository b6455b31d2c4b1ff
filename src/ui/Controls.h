#pragma once
// The controls of the kit, its containers and its form: the one header a window includes.
#include "ui/Buttons.h"
#include "ui/Containers.h"
#include "ui/Control.h"
#include "ui/DirectoryEdit.h"
#include "ui/DriveCombo.h"
#include "ui/EditFields.h"
#include "ui/Fonts.h"
#include "ui/Form.h"
#include "ui/Handles.h"
#include "ui/Label.h"
#include "ui/Modality.h"
#include "ui/ProgressBar.h"
