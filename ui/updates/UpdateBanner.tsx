// The update banner's slot above every screen; it shows nothing until the updater exists.
export function UpdateBanner() {
  return null;
}
