// Sets a field as typing would, and clicks, through the driver: for steps about what a screen
// holds, not about keys.
export const fill = (app, selector, value) =>
  app.executeScript(
    `const input = document.querySelector(arguments[0]);
     input.value = arguments[1];
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    selector,
    value,
  );

export const click = (app, selector) => app.executeScript(`document.querySelector(arguments[0]).click();`, selector);
