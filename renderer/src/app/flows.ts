// Actions owned by the gist flows. Start-up wires keys and menu events to
// these slots; each flow installs its own implementation with `setFlows` when
// it is built. Until then they do nothing.
export interface Flows {
  syncGists: () => void;
}

const noop = () => {};

export const flows: Flows = {
  syncGists: noop,
};

export function setFlows(next: Partial<Flows>): void {
  Object.assign(flows, next);
}
