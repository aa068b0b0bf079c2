// Page start-up. The page stays invisible until `app` gets the class "ready".
export async function initApp(): Promise<void> {
  document.getElementById("app")?.classList.add("ready");
}
