# Sourced by the other scripts: installs the Debian packages the build needs and defines
# quor_build DIR TYPE [cmake options...].
QUOR_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev)
# quor gui: its HTTP server and JSON, and the browser its test drives.
QUOR_PACKAGES+=(pkg-config libcpp-httplib-dev nlohmann-json3-dev chromium chromium-driver python3-selenium)

quor_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # A package of another architecture (wine32:i386) needs that architecture known to dpkg
  # before the package lists are fetched.
  for p in "${missing[@]}"; do
    case "$p" in
      *:*)
        dpkg --print-foreign-architectures | grep -qx "${p#*:}" || $sudo dpkg --add-architecture "${p#*:}"
        ;;
    esac
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

quor_build() {
  local dir="$1" type="$2"
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" --parallel ${QUOR_JOBS:-}
}

quor_install_packages "${QUOR_PACKAGES[@]}"
