// The fair floor of the start-up comparison: a plain Win32 program that makes a window of
// Quillmar's size and style with the same child windows (twelve ticked check boxes in the same
// font, places and texts, and one push button where Quillmar's skinned button sits) and an
// icon (the system's), paints it, and runs its message loop until it is closed. Nothing of ours
// is linked: no form data, no skin, no background picture. Like Quillmar, it reports its first
// paint once the window and its children are painted.
#include <windows.h>

#include <cmath>

#include "platform/win32/first_paint_signal.h"

namespace {

struct Box {
  int left, top, width;  // twips, each 255 high
  const wchar_t* text;
};

// Quillmar's twelve boxes in its keyboard order, with their Spanish texts (the language it
// starts in).
constexpr Box kBoxes[] = {
    {360, 1680, 3495, L"Recuperar el Administrador de tareas"},
    {360, 2760, 3495, L"Recuparar las Opciones de carpeta"},
    {360, 2400, 3495, L"Recuperar la opcion de Ejecutar"},
    {360, 2040, 3495, L"Recuperar el Editor de registro"},
    {4080, 1680, 3255, L"Recuperar Panel de control"},
    {360, 3480, 3495, L"Recuperar Boton de apagar"},
    {360, 3120, 3495, L"Recuperar completamente la barra de tareas"},
    {4080, 2040, 3255, L"Recuperar Consola de Comandos"},
    {4080, 2400, 3255, L"Recuperar Restauracion del sistema"},
    {4080, 2760, 3255, L"Recuperar Agregar o quitar programas"},
    {4080, 3120, 3255, L"Recuperar Windows Update"},
    {4080, 3480, 3255, L"Recuperar menu archivo en el explorador"},
};

int Px(int twips) { return (twips * 2 + 15) / 30; }

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"QuillmarPlainWindow";
  RegisterClassW(&wc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame = {0, 0, 500, 316};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, wc.lpszClassName, L"Quillmar", style,
                              (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, nullptr, nullptr,
                              instance, nullptr);
  if (!hwnd) return 1;

  // MS Sans Serif 8.25 at the screen's DPI, as Quillmar's boxes have it.
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  LOGFONTW lf = {};
  lf.lfHeight = -static_cast<LONG>(std::lround(8.25 * dpi / 72.0));
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(lf.lfFaceName, L"MS Sans Serif");
  HFONT font = CreateFontIndirectW(&lf);

  HWND button =
      CreateWindowExW(0, L"BUTTON", L"Recuperar opciones se\u00f1aladas",
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, Px(4680), Px(4200),
                      Px(2655), Px(375), hwnd, reinterpret_cast<HMENU>(100), instance, nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  int id = 1000;
  for (const Box& b : kBoxes) {
    HWND box =
        CreateWindowExW(0, L"BUTTON", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                        Px(b.left), Px(b.top), Px(b.width), Px(255), hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  }

  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  qm::win32::SignalFirstPaint();
  SetFocus(button);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DeleteObject(font);
  return static_cast<int>(msg.wParam);
}
