#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Non-interactive and idempotent: when everything is present it does nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache clang-14 clang lld pkg-config git
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libclang-rt-14-dev
  mesa-vulkan-drivers vulkan-validationlayers libcapstone-dev
  # archivers whose archives the mod and texture-pack tests install as users make them
  zip libarchive-tools
  # locales generated below: keys typed under a locale of another character set
  locales
  # small window managers: the first window's frame is checked under one, and
  # typing around a change of focus under two that move the keyboard apart
  openbox fluxbox
  # a window manager that refocuses the window after a switch to full screen,
  # which makes SDL report the pointer moved while it stood still
  metacity
  # a window manager that offers no full screen (no _NET_WM_STATE): F11 is
  # checked under it
  twm
  # input method daemons and composing engines: keys outside text fields and
  # composition inside them are checked under real ones (accents, Korean)
  ibus ibus-m17n m17n-db ibus-hangul fcitx5 fcitx5-hangul
  # an input method reached over the X protocol (keys typed at once, a slow
  # clipboard owner)
  nabi
  # MIPS cross compiler: builds the live recompiler benchmark's console-side kernels
  gcc-mips-linux-gnu
  # libraries
  libsdl2-dev libfreetype-dev libimgui-dev nlohmann-json3-dev libzstd-dev zlib1g-dev
  libxxhash-dev libstb-dev libfmt-dev libconcurrentqueue-dev robin-map-dev
  libvulkan-dev libvulkan-volk-dev spirv-headers spirv-tools glslc glslang-tools
  librsvg2-dev libasmjit-dev
  # screenshots of windows in the renderer's present test
  libx11-dev
  # the text a key types, read from the X server's keymap
  libxkbcommon-dev
  # X connections of our own: the window manager's view of the game window (its
  # full-screen state), and an error box raised while the window is minimised
  libxcb1-dev
  # the clipboard reader follows who owns the clipboard (XFixes' selection events)
  libxcb-xfixes0-dev
  # keys held down as the X server sees them, in the error box display tests;
  # another keyboard layout on the tests' own X servers (setxkbmap)
  libxtst-dev x11-xkb-utils
  # file dialogs: the desktop portal over D-Bus; tests run a private bus
  libdbus-1-dev dbus-daemon
  # "Open Mods Folder" hands the folder to xdg-open
  xdg-utils
  # fonts the UI engine's font tests load (sans regular/bold, a variable face);
  # the UI's primary face (Inter) and its monochrome emoji fallback (Symbola)
  fonts-dejavu-core fonts-inter-variable fonts-symbola
  # builds the UI's prompt font from its glyph drawings (cmake/build_prompt_font.py)
  python3-fontforge
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales under which keys are checked: ja_JP.EUC-JP, whose Compose file has
# no dead keys, de_DE (ISO 8859-1), whose Compose file is in that character
# set, and de_DE.UTF-8 and en_US.UTF-8, whose names are spelled in the ways
# the C library accepts (de_DE.UTF8, en_US.utf-8). Enabled in
# /etc/locale.gen, so a later locale-gen keeps them. Each is "name in locale
# -a" "line of locale.gen".
generate_locale=0
for wanted in "ja_JP.eucjp|ja_JP.EUC-JP EUC-JP" "de_DE.iso88591|de_DE ISO-8859-1" \
    "de_DE.utf8|de_DE.UTF-8 UTF-8" "en_US.utf8|en_US.UTF-8 UTF-8"; do
  listed="${wanted%%|*}"
  line="${wanted#*|}"
  if locale -a 2>/dev/null | grep -qx "$listed"; then continue; fi
  echo "[setup] generating the locale $line"
  if grep -q "^# *$line\$" /etc/locale.gen; then
    $SUDO sed -i "s/^# *$line\$/$line/" /etc/locale.gen
  elif ! grep -q "^$line\$" /etc/locale.gen; then
    echo "$line" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  generate_locale=1
done
if [ "$generate_locale" = 1 ]; then
  $SUDO locale-gen >/dev/null
fi
