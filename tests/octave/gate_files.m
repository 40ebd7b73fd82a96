function [dir, cleanup] = gate_files()
  % A fresh directory with the test files written by make_gate_files, and an
  % object that removes it when it goes.
  maker = getenv('TW_MAKE_GATE_FILES');
  assert(!isempty(maker), 'TW_MAKE_GATE_FILES is not set');
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() remove_dir(dir));
  [status, out] = system(sprintf('"%s" "%s"', maker, dir));
  assert(status == 0, out);
end

function remove_dir(dir)
  confirm_recursive_rmdir(false, 'local');
  rmdir(dir, 's');
end
