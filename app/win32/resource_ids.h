// Resource identifiers of Quillmar.exe, shared by the resource script and the code.
#pragma once

#define IDI_QUILLMAR 1
#define IDC_HAND_POINTER 101
#define IDR_BACKGROUND 201
#define IDR_FLAG_SPAIN 202
#define IDR_FLAG_UK 203
#define IDR_WARNING 204
#define IDR_FORM_DATA 301
