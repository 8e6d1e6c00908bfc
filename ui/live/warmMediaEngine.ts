// The engine's first media-type check is slow where the page runs on GStreamer (WebKitGTK scans
// its plug-in registry: about 0.4 s with the page's thread held). Made once the first screen has
// painted, it is paid while the member reads the sign-in screen instead of after signing in,
// between the click and the first tile. The player module is fetched on the way.
export function warmMediaEngine(): void {
  requestAnimationFrame(() => {
    setTimeout(() => {
      import('./hlsTilePlayer').then(
        ({ mediaEngineSupported }) => void mediaEngineSupported(),
        // The first tile asks again and says why it could not.
        () => undefined,
      );
    }, 0);
  });
}
